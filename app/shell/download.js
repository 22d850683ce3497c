// The download of any file the app makes, and the bytes of text or buffers. Shared by
// every feature; nothing here touches the page until a function is called.

const utf8 = new TextEncoder();

export function toBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  return utf8.encode(data == null ? '' : String(data));
}

export const MIME = {
  pdf: 'application/pdf',
  json: 'application/json',
  zip: 'application/zip',
  csv: 'text/csv',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  png: 'image/png',
};

export function mimeOf(name) {
  const ext = String(name).toLowerCase().split('.').pop();
  return MIME[ext] || 'application/octet-stream';
}

// Offers data (text, bytes or a Blob) as a download; true when the download was started.
export function exportFile(name, data, quiet) {
  try {
    const blob = typeof Blob !== 'undefined' && data instanceof Blob ? data
      : new Blob([toBytes(data)], { type: mimeOf(name) });
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.rel = 'noopener';
    a.style.display = 'none';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 2000);
    return true;
  } catch (err) {
    if (!quiet && typeof globalThis.say === 'function') globalThis.say('Couldn’t export the file.');
    return false;
  }
}

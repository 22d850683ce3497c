// Voice recording from the prompter, the "Recording finished" save window, and the
// list of saved recordings on the Import & Export tab (`tvRec`, `tvRecDraw`).
// The audio is never stored by the app: it lives where the user saved it.
import { h } from '../../shell/dom.js';
import { dateText } from '../../shell/datefmt.js';
import { pickAudioType, recFileName, elapsedText, mbText, recId } from './prompter-core.js';
import { createRecStore } from './rec-store.js';

const SAY_MS = 5000;
const WARN_MS = 9000;
const CHUNK_MS = 1000;
const PILL_MS = 500;

export const REC_MSG = {
  noRecorder: 'This browser cannot record audio. Please use Chrome or Edge.',
  blocked: 'The microphone is blocked. Allow the microphone for this page, then tap Record again.',
  noMic: 'No microphone could be opened. Check that one is connected, then try again.',
  noStart: 'Recording could not start in this browser.',
  error: 'The recording stopped because of an error.',
  empty: 'Nothing was recorded.',
  discard: 'Discard this recording? It cannot be recovered.',
  savedLink: '🎙 Recording saved. Find the link under Import & Export.',
  savedDownload: '🎙 Recording saved to your Downloads folder.',
  cancelled: 'Nothing was saved yet. Choose a place to save, or Discard.',
  allow: 'Allow access to the file to open it.',
  gone: 'That file was moved or deleted. Tap Remove to take it off the list.',
  unreadable: 'The file could not be opened. It may have been moved or deleted.',
  copied: 'Copy saved.',
};
// The file is saved, but the list could not take it: say where it went instead.
export const notListed = (name, handle) => (handle
  ? `🎙 Recording saved as “${name}”, but it could not be added to the list of recordings, so no link to it appears under Import & Export.`
  : `🎙 Recording saved to your Downloads folder as “${name}”, but it could not be added to the list of recordings.`);

const isAbort = (e) => !!e && e.name === 'AbortError';

export function createRecorder({ shell, win, S, pill, button, store = createRecStore() }) {
  const say = (m) => shell.say(m, undefined, SAY_MS);
  const warn = (m) => shell.say(m, undefined, WARN_MS);
  let mr = null;
  let stream = null;
  let chunks = [];
  let started = 0;
  let pillTimer = 0;
  let meta = null; // {title, sid, type, ext}
  let waiting = null; // {blob, sec, mime, ext, title, sid, name}

  // ---- the save window --------------------------------------------------------------

  const saveText = h('p', { id: 'rec-save-text' });
  const saveNote = h('p', { id: 'rec-save-note', class: 'rec-note', role: 'status' });
  const discardBtn = h('button', { type: 'button', id: 'rec-discard', class: 'btn', text: 'Discard' });
  const hasPicker = () => typeof win.showSaveFilePicker === 'function';
  const saveBtn = h('button', { type: 'button', id: 'rec-save', class: 'btn primary' });
  const saveWin = h('dialog', { id: 'rec-save-win', class: 'rec-win', 'aria-labelledby': 'rec-save-h', 'data-keep-open': '' },
    h('h2', { id: 'rec-save-h', text: 'Recording finished' }), saveText, saveNote,
    h('div', { class: 'rec-row' }, discardBtn, saveBtn));
  document.body.append(saveWin);
  saveWin.addEventListener('cancel', (e) => e.preventDefault()); // Escape does not close it

  function openSave(w) {
    waiting = w;
    saveText.textContent = `${elapsedText(w.sec * 1000)} recorded (${mbText(w.blob.size)}). Choose a folder and file name for the audio file.`;
    saveNote.textContent = '';
    saveBtn.textContent = hasPicker() ? '💾 Choose where to save…' : '⬇ Download the recording';
    if (!saveWin.open) saveWin.showModal();
    saveBtn.focus();
  }
  function closeSave() {
    waiting = null;
    if (saveWin.open) saveWin.close();
  }

  discardBtn.addEventListener('click', async () => {
    if (!waiting) return;
    if (await shell.ask(REC_MSG.discard, 'Discard')) closeSave();
  });

  async function writeTo(handle, blob) {
    const w = await handle.createWritable();
    try {
      await w.write(blob);
      await w.close();
    } catch (e) {
      await w.abort?.().catch(() => {});
      throw e;
    }
  }

  saveBtn.addEventListener('click', async () => {
    const w = waiting;
    if (!w) return;
    let handle = null;
    if (hasPicker()) {
      try {
        handle = await win.showSaveFilePicker({
          suggestedName: w.name, types: [{ description: 'Sermon recording', accept: { [w.mime]: [`.${w.ext}`] } }],
        });
        await writeTo(handle, w.blob);
      } catch (e) {
        saveNote.textContent = isAbort(e) ? REC_MSG.cancelled : `The file could not be saved: ${e && e.message ? e.message : e}. Try again.`;
        if (isAbort(e)) say(REC_MSG.cancelled);
        else warn(saveNote.textContent);
        return;
      }
    } else {
      const ok = typeof win.exportFile === 'function' ? win.exportFile(w.name, w.blob, true) !== false : false;
      if (!ok) {
        saveNote.textContent = 'The file could not be saved: the download did not start. Try again.';
        warn(saveNote.textContent);
        return;
      }
    }
    const entry = {
      id: recId(Date.now(), randomBase36(4)), sid: w.sid, title: w.title, name: handle && handle.name ? handle.name : w.name,
      created: w.created, sec: w.sec, size: w.blob.size, mime: w.mime, handle,
    };
    let listed = true;
    try { await store.add(entry); } catch (e) {
      console.warn('Recording list not updated', e);
      listed = false;
    }
    closeSave();
    if (listed) say(handle ? REC_MSG.savedLink : REC_MSG.savedDownload);
    else warn(notListed(entry.name, handle));
    win.dispatchEvent(new CustomEvent('tvrec-change'));
  });

  // ---- recording ----------------------------------------------------------------------

  function release() {
    if (stream) for (const t of stream.getTracks()) t.stop();
    stream = null;
  }
  function drawPill() {
    pill.textContent = `● REC ${elapsedText(Date.now() - started)}`;
  }

  async function start() {
    if (mr || waiting) return;
    if (typeof win.MediaRecorder !== 'function' || !navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
      warn(REC_MSG.noRecorder);
      return;
    }
    try {
      stream = await navigator.mediaDevices.getUserMedia({ audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true } });
    } catch (e) {
      warn(e && (e.name === 'NotAllowedError' || e.name === 'SecurityError') ? REC_MSG.blocked : REC_MSG.noMic);
      return;
    }
    const t = pickAudioType((x) => { try { return win.MediaRecorder.isTypeSupported(x); } catch { return false; } });
    try {
      mr = t.type ? new win.MediaRecorder(stream, { mimeType: t.type }) : new win.MediaRecorder(stream);
    } catch {
      release();
      mr = null;
      warn(REC_MSG.noStart);
      return;
    }
    meta = { title: S.title, sid: S.id, type: t.type, ext: t.ext };
    chunks = [];
    mr.ondataavailable = (e) => { if (e.data && e.data.size) chunks.push(e.data); };
    mr.onerror = () => {
      warn(REC_MSG.error);
      stop();
    };
    const rec = mr;
    mr.onstop = () => finish(rec);
    try { mr.start(CHUNK_MS); } catch {
      release();
      mr = null;
      warn(REC_MSG.noStart);
      return;
    }
    started = Date.now();
    pill.hidden = false;
    drawPill();
    pillTimer = setInterval(drawPill, PILL_MS);
    button.textContent = '⏹ Stop recording';
  }

  function stop() {
    if (mr && mr.state !== 'inactive') {
      try { mr.stop(); } catch { finish(mr); }
    }
  }

  function finish(rec) {
    if (rec !== mr) return;
    mr = null;
    release();
    clearInterval(pillTimer);
    pill.hidden = true;
    button.textContent = '🎙 Record';
    const sec = Math.round((Date.now() - started) / 1000);
    const mime = String(meta.type || rec.mimeType || 'audio/webm').split(';')[0].trim() || 'audio/webm';
    const blob = new Blob(chunks, { type: mime });
    chunks = [];
    if (!blob.size) {
      say(REC_MSG.empty);
      return;
    }
    const now = new Date();
    openSave({
      blob, sec, mime, ext: meta.ext, title: meta.title, sid: meta.sid, created: now.toISOString(),
      name: recFileName(meta.title, now, meta.ext),
    });
  }

  // Leaving the page with a recording running or waiting to be saved asks first.
  win.addEventListener('beforeunload', (e) => {
    if (!mr && !waiting) return;
    e.preventDefault();
    e.returnValue = '';
  });

  return {
    toggle: () => (mr ? stop() : start()),
    stop,
    recording: () => !!mr,
    saving: () => !!waiting,
    store,
  };
}

function randomBase36(n) {
  const a = crypto.getRandomValues(new Uint8Array(n));
  return [...a].map((b) => (b % 36).toString(36)).join('');
}

// ---- the list on the Import & Export tab ----------------------------------------------

export function mountRecList({ store, shell, S, box, win = window }) {
  const say = (m) => shell.say(m, undefined, SAY_MS);
  const list = h('div', { id: 'rec-list', class: 'rec-list' });
  box.replaceChildren(
    h('h3', { class: 'stu-sub', text: '🎙 Sermon recordings' }),
    h('p', {
      class: 'stu-muted',
      text: 'Open the 📜 Pulpit prompter on the Manuscript tab and tap 🎙 Record. When you stop, you choose where to save the file, and a link to it appears here.',
    }),
    list);

  async function readable(handle) {
    try {
      const o = { mode: 'read' };
      if ((await handle.queryPermission(o)) === 'granted') return true;
      return (await handle.requestPermission(o)) === 'granted';
    } catch { return false; }
  }
  async function fileOf(r) {
    if (!(await readable(r.handle))) {
      say(REC_MSG.allow);
      return null;
    }
    try { return await r.handle.getFile(); } catch (e) {
      say(e && e.name === 'NotFoundError' ? REC_MSG.gone : REC_MSG.unreadable);
      return null;
    }
  }

  async function playIt(r) {
    const f = await fileOf(r);
    if (!f) return;
    const url = URL.createObjectURL(f);
    const audio = h('audio', { controls: true, src: url, id: 'rec-audio' });
    const closeBtn = h('button', { type: 'button', class: 'btn', text: 'Close' });
    const d = h('dialog', { class: 'rec-win', id: 'rec-player', 'aria-label': r.name }, h('h2', { text: r.name }), audio, h('div', { class: 'rec-row' }, closeBtn));
    closeBtn.addEventListener('click', () => d.close());
    d.addEventListener('close', () => {
      audio.pause();
      audio.removeAttribute('src');
      audio.load();
      URL.revokeObjectURL(url);
      d.remove();
    });
    document.body.append(d);
    d.showModal();
    audio.play().catch(() => {});
  }

  async function copyIt(r) {
    const f = await fileOf(r);
    if (!f) return;
    try {
      const ext = String(r.name).split('.').pop();
      const handle = await win.showSaveFilePicker({
        suggestedName: r.name, types: [{ description: 'Sermon recording', accept: { [r.mime || 'audio/webm']: [`.${ext}`] } }],
      });
      const w = await handle.createWritable();
      await w.write(f);
      await w.close();
      say(REC_MSG.copied);
    } catch (e) {
      if (!isAbort(e)) say(`The file could not be saved: ${e && e.message ? e.message : e}. Try again.`);
    }
  }

  async function draw() {
    let rows = [];
    try { rows = (await store.all()).filter((r) => r && r.sid === S.id && S.id); } catch { rows = []; }
    rows.sort((a, b) => String(b.created).localeCompare(String(a.created)));
    if (!rows.length) {
      list.replaceChildren(h('p', { class: 'stu-muted', text: 'No recordings for this sermon yet.' }));
      return;
    }
    list.replaceChildren(...rows.map((r) => {
      const sec = Number(r.sec) || 0;
      const info = `${dateText(Date.parse(r.created) || 0, { time: true })} · ${elapsedText(sec * 1000)} · ${mbText(Number(r.size) || 0)}`
        + (r.handle ? '' : ' · saved to Downloads');
      const btns = [];
      if (r.handle) {
        btns.push(h('button', { type: 'button', class: 'btn rec-play', text: '▶ Play', on: { click: () => playIt(r) } }));
        if (typeof win.showSaveFilePicker === 'function') {
          btns.push(h('button', { type: 'button', class: 'btn rec-copy', text: 'Save a copy…', on: { click: () => copyIt(r) } }));
        }
      }
      btns.push(h('button', {
        type: 'button', class: 'btn rec-remove', text: 'Remove', title: 'Remove from this list. The audio file stays where you saved it.',
        on: {
          click: async () => {
            try { await store.remove(r.id); } catch { say('The recording could not be taken off the list.'); }
            draw();
          },
        },
      }));
      return h('div', { class: 'rec-item', 'data-id': r.id },
        h('div', { class: 'rec-info' }, h('strong', { class: 'rec-name', text: String(r.name ?? '') }), h('span', { class: 'rec-meta', text: info })),
        h('div', { class: 'rec-row' }, btns));
    }));
  }
  win.addEventListener('tvrec-change', draw);
  return { draw };
}

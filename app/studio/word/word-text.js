// The Word features' messages and the small rules behind them. No page access.
import { quickText } from '../core/sanitize.js';

export const MSG = {
  emptyMs: 'The manuscript is empty. Write or import some text first, or use “Export sermon to Word”.',
  exported: (name) => `Exported “${name}”. Look in your Downloads folder.`,
  flushNote: ' Note: your latest edits could not be saved to the library just now.',
  exportFailed: (m) => `Couldn’t create the Word file: ${m}`,
  oldDoc: 'Older .doc files can’t be read here. Save it as .docx in Word first.',
  reading: (name) => `Reading “${name}”…`,
  notWord: 'That file doesn’t look like a Word .docx document.',
  noText: 'No text was found in that document.',
  replaceQ: 'The manuscript already has text. Replace it with the Word document? (Cancel keeps it.)',
  addQ: 'Add the Word text to the end of your manuscript instead?',
  placed: 'Word text placed in the manuscript.',
  added: 'Word text added to the end of the manuscript.',
  damaged: 'Couldn’t read that Word file. It may be damaged or password-protected.',
  noPath: 'This sermon has no Local file path yet. Add one under ⚙ Library details, or tap “Choose Word file”.',
  linkOldDoc: 'That is an older .doc file, which can’t be read here. In Word choose Save As → Word Document (.docx), then use “Choose Word file”.',
  notDocx: 'The linked file is not a Word .docx file.',
  saveFirst: 'Save the sermon first.',
  svNoPath: 'Add a Local file path first, or choose the Word file.',
  svNotDocx: 'The linked file is not a Word .docx file (older .doc files can’t be read; save as .docx).',
  svReplaceQ: 'This sermon’s manuscript already has text. Replace it with the Word document? (Cancel keeps it.)',
  svAddQ: 'Add the Word text to the end of the manuscript instead?',
  svPlaced: (title) => `Word text placed in the manuscript of “${title}”.`,
  fillFailed: (m) => `Couldn’t finish: ${m}`,
  storeFailed: (m) => `Couldn’t store the manuscript: ${m}`,
};

export const isOldDoc = (name) => /\.doc$/i.test(String(name ?? '').trim());
export const isDocxName = (name) => /\.docx$/i.test(String(name ?? '').trim());

// A manuscript with no words once tags and no-break spaces are gone.
export const msBlank = (html) => !quickText(String(html ?? '').replace(/&nbsp;|&#160;|\u00a0/gi, ' '));

// The Studio's check of the open sermon's link: a message, or '' when it can be looked for.
export function linkProblem(path) {
  const p = String(path ?? '').trim();
  if (!p) return MSG.noPath;
  if (isOldDoc(p)) return MSG.linkOldDoc;
  if (!isDocxName(p)) return MSG.notDocx;
  return '';
}

const one = (n, single, many) => `${n} ${n === 1 ? single : many}`;

// "Done: …." of the bulk fill; every count but the first only when not 0.
export function fillSummary(c) {
  const parts = [one(c.done, 'manuscript filled from Word files', 'manuscripts filled from Word files')];
  if (c.had) parts.push(`${c.had} already had text (left as they are)`);
  if (c.missing) parts.push(one(c.missing, 'file not found in your sermon folder', 'files not found in your sermon folder'));
  if (c.unclear) parts.push(one(c.unclear, 'file name is in more than one folder (choose it yourself)', 'file names are in more than one folder (choose them yourself)'));
  if (c.noText) parts.push(one(c.noText, 'Word file had no text', 'Word files had no text'));
  if (c.bad) parts.push(`${c.bad} could not be read (not .docx or damaged)`);
  if (c.none) parts.push(`${c.none} with no Local file path`);
  return `${parts.join('; ')}.`;
}

export const fillDone = (c) => `Done: ${fillSummary(c)}`;
export const fillStopped = (title, reason, c) => `Stopped: the manuscript of “${title}” could not be stored. ${reason} So far: ${fillSummary(c)}`;

// Dictation's rules without the page: the language list, spoken commands, how heard
// text joins what is already typed, the restart limit and the error messages.

export const DICT_LANGS = [
  ['af-ZA', 'Afrikaans'], ['ar-SA', 'Arabic – العربية'], ['ceb-PH', 'Cebuano – Bisaya / Visayan'],
  ['zh-CN', 'Chinese Simplified – 中文 简体'], ['de-DE', 'German – Deutsch'], ['en-US', 'English'],
  ['es-ES', 'Spanish – Español'], ['fr-FR', 'French – Français'], ['hi-IN', 'Hindi – हिन्दी'],
  ['nr-ZA', 'isiNdebele'], ['xh-ZA', 'isiXhosa'], ['zu-ZA', 'isiZulu'], ['pt-PT', 'Portuguese – Português'],
  ['ru-RU', 'Russian – Русский'], ['nso-ZA', 'Sepedi'], ['st-ZA', 'Sesotho'], ['tn-ZA', 'Setswana'],
  ['ss-ZA', 'siSwati'], ['fil-PH', 'Tagalog / Filipino'], ['vi-VN', 'Vietnamese – Tiếng Việt'],
  ['ve-ZA', 'Tshivenda'], ['ts-ZA', 'Xitsonga'],
];
export const DEFAULT_DICT = 'en-US';
const NAMES = new Map(DICT_LANGS);

export const baseOf = (code) => String(code || '').split('-')[0].toLowerCase();
export const dictLang = (code) => (NAMES.has(code) ? code : DEFAULT_DICT);
export const dictName = (code) => NAMES.get(dictLang(code));
export const dictLabel = (code) => `${dictName(code)} (${dictLang(code)})`;
export const isEnglish = (code) => baseOf(dictLang(code)) === 'en';

// Spell check languages: one per distinct base of the dictation list.
export const SPELL_LANGS = (() => {
  const seen = new Map();
  for (const [code, name] of DICT_LANGS) if (!seen.has(baseOf(code))) seen.set(baseOf(code), name);
  return [...seen.entries()];
})();

// The dictation language to offer for an app language, when it should be asked:
// { app, cur, keep, visible } → the new code, or ''.
export function langQuestion({ app, cur, keep, visible }) {
  const a = baseOf(app);
  const match = DICT_LANGS.find(([code]) => baseOf(code) === a);
  if (!match || !visible) return '';
  const current = dictLang(cur);
  if (match[0] === current || keep === `${a}|${current}`) return '';
  return match[0];
}

// ---- spoken commands ------------------------------------------------------------------

// Whole words only; the spelling may join the two words, or put a space or hyphen
// between them. These patterns are linear: no nested repetition.
const BREAKS = [
  [/[ \t]*\bnew[ -]?paragraph\b[ \t]*(?:[.,][ \t]*)?/gi, '\n\n'],
  [/[ \t]*\b(?:new[ -]?line|line[ -]?break)\b[ \t]*(?:[.,][ \t]*)?/gi, '\n'],
];
const MARKS = [
  [/[ \t]*\bsemi[ -]?colon\b/gi, ';'],
  [/[ \t]*\bcolon\b/gi, ':'],
  [/[ \t]*\b(?:full stop|period)\b/gi, '.'],
  [/[ \t]*\bcomma\b/gi, ','],
  [/[ \t]*\bquestion mark\b/gi, '?'],
  [/[ \t]*\bexclamation (?:point|mark)\b/gi, '!'],
];

// Commands in English dictation: line breaks in final text only, marks in all text.
export function applyCommands(text, { final, english }) {
  let t = String(text || '');
  if (!english) return t;
  if (final) for (const [re, to] of BREAKS) t = t.replace(re, to);
  for (const [re, to] of MARKS) t = t.replace(re, to);
  return t;
}

const NO_SPACE_BEFORE = new Set([',', '.', ';', ':', '!', '?', ')']);
const isSpace = (c) => c === undefined || c === '' || /\s/.test(c);

// What to type for one result: final and interim text after commands, and the
// character before the caret ('' at the start of a block). → { text, interim }
// where `interim` is how many of the last characters are interim text.
export function joinText(final, interim, before) {
  const f = String(final || '');
  let i = String(interim || '');
  if (/\n$/.test(f)) i = i.replace(/^[ \t]+/, '');
  let text = (f + i).replace(/^[ \t]+/, '');
  const iLen = Math.min(i.length, text.length);
  if (text && !isSpace(before) && text[0] !== '\n' && !NO_SPACE_BEFORE.has(text[0])) text = ' ' + text;
  return { text, interim: f ? iLen : text.length };
}

// Text pieces and breaks in typing order: each pair of line breaks is a paragraph,
// a single one a line break.
export function typingSteps(text) {
  const steps = [];
  const re = /\n+/g;
  let at = 0;
  let m;
  while ((m = re.exec(text))) {
    if (m.index > at) steps.push({ text: text.slice(at, m.index) });
    const n = m[0].length;
    for (let k = 0; k < Math.floor(n / 2); k++) steps.push({ paragraph: true });
    if (n % 2) steps.push({ lineBreak: true });
    at = m.index + n;
  }
  if (at < text.length) steps.push({ text: text.slice(at) });
  return steps;
}

// The note while speech comes in: the last 70 characters.
export function heardNote(text) {
  const t = String(text || '').replace(/\s+/g, ' ').trim();
  return `Heard: “${t.length > 70 ? '…' + t.slice(-70) : t}”`;
}

// ---- sessions ---------------------------------------------------------------------------

export const RESTART_MS = 60;
export const RENEW_AFTER_MS = 45000;
export const MAX_NET_FAILS = 5;

// More than 5 restarts within 6 seconds means the service keeps ending sessions.
export function restartGuard(windowMs = 6000, max = 5) {
  let times = [];
  return {
    tooMany(now) {
      times = times.filter((t) => now - t < windowMs);
      times.push(now);
      return times.length > max;
    },
    reset() { times = []; },
  };
}

export const MSG = {
  unsupported: 'Dictation isn’t supported in this browser. Try Chrome, Edge or Safari.',
  pagesView: 'Switch to Write view to dictate.',
  starting: 'Starting the microphone… if your browser asks, choose Allow.',
  blocked: 'Microphone access is blocked. Allow the microphone for this page in your browser, then tap Dictate again.',
  noMic: 'No microphone was found.',
  noAudio: 'The microphone hasn’t started. Check the microphone permission for this page (the padlock or camera icon by the address bar), then tap Dictate again.',
  cantStart: 'Dictation couldn’t start. Try again.',
  listening: 'Listening… speak now. If your browser asks to use the microphone, choose Allow.',
  keepsStopping: 'Dictation keeps stopping. Check the microphone and try again.',
  noSpeech: 'Listening, but no sound is coming through. Check the microphone is not muted and the right one is selected in your computer’s sound settings.',
  reconnecting: 'The connection dropped. Reconnecting…',
  network: 'Dictation can’t reach your browser’s online speech service. Check your internet, VPN or firewall. In Microsoft Edge it also depends on Windows’ “Online speech recognition” setting (Windows Settings → Privacy & security → Speech). Chrome is usually the most reliable browser for dictation.',
  cantType: 'Dictation couldn’t type into the manuscript here.',
};

// What an error event does: { stop, note, ignore, retry, delay }.
export function errorAction(error, { netFails = 0, heard = false, lang = DEFAULT_DICT } = {}) {
  switch (error) {
    case 'aborted': return { ignore: true };
    case 'no-speech': return heard ? { ignore: true } : { note: MSG.noSpeech };
    case 'not-allowed':
    case 'service-not-allowed': return { stop: true, note: MSG.blocked };
    case 'audio-capture': return { stop: true, note: MSG.noMic };
    case 'network': {
      const n = netFails + 1;
      if (n > MAX_NET_FAILS) return { stop: true, note: MSG.network, netFails: n };
      return { note: MSG.reconnecting, netFails: n, delay: Math.min(4000, 1000 * n) };
    }
    case 'language-not-supported':
      return { stop: true, note: `This browser can’t dictate in ${dictName(lang)}. Choose another language in the list.` };
    default: return { stop: true, note: `Dictation stopped (${String(error || 'unknown').slice(0, 60)}).` };
  }
}

// The built-in English word list, made at build time from Debian's SCOWL list
// (package wamerican-large): plain ASCII words, front-coded, gzip, base64.
import { readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { listWords, frontCode } from '../app/studio/spell/spell-core.js';

export const WORDLIST_SOURCE = process.env.VQ_WORDLIST || '/usr/share/dict/american-english-large';

export function buildWordList(source = WORDLIST_SOURCE) {
  let text;
  try {
    text = readFileSync(source, 'utf8');
  } catch (e) {
    throw new Error(`word list ${source} is missing (scripts/setup.sh installs wamerican-large): ${e.message}`);
  }
  const words = listWords(text.split('\n'));
  const coded = frontCode(words);
  const gz = gzipSync(Buffer.from(coded, 'utf8'), { level: 9 });
  return { words, coded, gz, b64: gz.toString('base64') };
}

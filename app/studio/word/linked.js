// Finding a sermon's linked Word file through the remembered sermon folder: the
// relative walk when the link lies under the folder's typed path, else a bounded
// search by file name that refuses to guess between two files of the same name.
import { loadHandle, loadConfig, askRead, walkTo, findByName } from '../../library/autoloader/folder.js';
import { normLink, lastPart } from '../../library/autoloader/autoloader-core.js';

export const FOLDER_MSG = {
  none: 'A browser can’t open a file from a typed path alone. Choose your sermon folder once under Settings → Auto Loader (Chrome or Edge), or tap “Choose Word file”.',
  refused: 'Permission to read your sermon folder was not given. Try again and allow access, or tap “Choose Word file”.',
  failed: 'Couldn’t get permission to read your sermon folder. Tap “Choose Word file” instead.',
};
export const notFoundMsg = (name) => `Couldn’t find “${name}” in your sermon folder. Check the Local file path, or tap “Choose Word file”.`;
export const unclearMsg = (name) => `“${name}” is in more than one folder of your sermon folder, so it is unclear which one to read. Tap “Choose Word file”.`;
export const OPEN_FAILED = 'Couldn’t open the linked file. Tap “Choose Word file”.';

// { dir } or { msg } when the remembered folder can't be read.
export async function openFolder() {
  const dir = await loadHandle();
  if (!dir) return { msg: FOLDER_MSG.none };
  try {
    if ((await askRead(dir)) !== 'granted') return { msg: FOLDER_MSG.refused };
  } catch {
    return { msg: FOLDER_MSG.failed };
  }
  return { dir };
}

// { file } or { msg, code: 'missing' | 'unclear' | 'error' }.
export async function findLinked(dir, path, root = loadConfig().path) {
  const p = normLink(path);
  const name = lastPart(path);
  try {
    const base = normLink(root);
    if (base && p.toLowerCase().startsWith(`${base.toLowerCase()}/`)) {
      const h = await walkTo(dir, p.slice(base.length + 1));
      if (h) return { file: await h.getFile() };
    }
    const hits = await findByName(dir, name);
    if (hits.length > 1) return { msg: unclearMsg(name), code: 'unclear' };
    if (!hits.length) return { msg: notFoundMsg(name), code: 'missing' };
    return { file: await hits[0].handle.getFile() };
  } catch {
    return { msg: OPEN_FAILED, code: 'error' };
  }
}

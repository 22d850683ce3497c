// The Studio's part of Settings: where writing is kept and how much, removing the
// writing of deleted sermons, and export and load of written sermons. It fills the
// sub-sections the shell puts in the page; without them it does nothing.
import { h } from '../../shell/dom.js';
import { exportFile } from '../../shell/download.js';
import { usageText, loadMessage, exportMessage, orphanButton, orphanQuestion, NOT_OURS } from './hooks.js';

const IN_DB = 'Written sermons are stored in this browser’s built-in database (IndexedDB), separate from the sermon list. That gives them far more room than the sermon list has.';
const INLINE = 'This browser’s built-in database is not available, so written sermons are stored with the sermon records, which have limited room.';

const download = (name, text) => exportFile(name, text, true);

export function mountSettings({ hooks, store, shell, lib }) {
  const sec = document.getElementById('set-studio');
  const storeBody = document.querySelector('#set-stu-store .set-sub-body');
  const exportBody = document.querySelector('#set-stu-export .set-sub-body');
  if (!sec || !storeBody || !exportBody) return null;

  const note = h('p', { id: 'stu-set-note', class: 'note stu-set-note', role: 'status', 'aria-live': 'polite' });
  const say = (t) => { note.textContent = t; };
  const where = h('p', { id: 'stu-set-where', class: 'note' });
  const usage = h('p', { id: 'stu-set-usage', class: 'note' });
  const orphans = h('button', { type: 'button', id: 'stu-set-orphans', class: 'btn', hidden: true });
  let orphanIds = [];
  storeBody.append(where, usage, orphans);

  const expBtn = h('button', { type: 'button', id: 'stu-set-export', class: 'btn', text: '⬇ Export all written sermons to a file' });
  const loadBtn = h('button', { type: 'button', id: 'stu-set-load', class: 'btn', text: '⬆ Load written sermons from a file…' });
  const file = h('input', { type: 'file', id: 'stu-set-file', accept: '.json,application/json', hidden: true });
  const replace = h('input', { type: 'checkbox', id: 'stu-set-replace' });
  exportBody.append(
    h('div', { class: 'stu-set-row' }, expBtn),
    h('div', { class: 'stu-set-row' }, loadBtn, file),
    h('label', { class: 'stu-set-check', for: 'stu-set-replace' }, replace, ' Replace writing that is already in the library'),
  );
  (sec.querySelector('.set-body') || sec).append(note);

  async function refresh() {
    await store.ready();
    where.textContent = store.inUse() ? IN_DB : INLINE;
    const u = await hooks.usage();
    let est = null;
    try {
      if (navigator.storage && typeof navigator.storage.estimate === 'function') est = await navigator.storage.estimate();
    } catch { est = null; }
    usage.textContent = usageText(u.n, u.size, est);
    orphanIds = u.orphans;
    orphans.hidden = !orphanIds.length;
    orphans.textContent = orphanIds.length ? orphanButton(orphanIds.length) : '';
  }
  const refreshSoon = () => {
    if (document.getElementById('set-stu-store').open && sec.open) refresh().catch((e) => console.warn('Studio usage', e));
  };
  sec.addEventListener('toggle', refreshSoon);
  document.getElementById('set-stu-store').addEventListener('toggle', refreshSoon);
  const dlg = sec.closest('dialog');
  if (dlg) new MutationObserver(() => { if (dlg.open) refreshSoon(); }).observe(dlg, { attributes: true, attributeFilter: ['open'] });

  orphans.addEventListener('click', async () => {
    const ids = orphanIds.slice();
    if (!ids.length || !(await shell.ask(orphanQuestion(ids.length), 'Remove'))) return;
    try {
      await hooks.removeOrphans(ids);
      say('Removed.');
    } catch (e) {
      say(`Couldn’t remove: ${e && e.message ? e.message : e}`);
    }
    refresh().catch(() => {});
  });

  expBtn.addEventListener('click', async () => {
    try {
      const out = await hooks.exportData();
      if (!out) {
        say('There are no written sermons to export yet.');
        return;
      }
      if (!download(out.name, out.text)) {
        say('Couldn’t create the file.');
        return;
      }
      say(exportMessage(out.n, out.name, new Blob([out.text]).size));
    } catch (e) {
      say(`Couldn’t export: ${e && e.message ? e.message : e}`);
    }
  });

  loadBtn.addEventListener('click', () => file.click());
  file.addEventListener('change', async () => {
    const f = file.files && file.files[0];
    file.value = '';
    if (!f) return;
    let data;
    try {
      data = JSON.parse(await f.text());
    } catch {
      say(NOT_OURS);
      return;
    }
    try {
      const c = await hooks.load(data, {
        replace: replace.checked,
        progress: (n, total) => say(`Loading… ${n} of ${total}`),
      });
      say(loadMessage(c));
    } catch (e) {
      if (e && (e.notOurs || e.listFailed)) say(e.message);
      else say(`Couldn’t read that file: ${e && e.message ? e.message : e}`);
    }
    refresh().catch(() => {});
  });

  return { refresh, note };
}

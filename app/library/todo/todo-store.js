// Saving a change of the to-do projects: the list changes first and is drawn, then
// stored; a write the browser refuses puts back what is stored and says so.

import { say } from '../core/ui.js';
import { lib, committed, failReason, lsPSave, clone } from '../core/store.js';

const redraw = () => { if (typeof window.render === 'function') window.render(); else if (typeof window.drawProjects === 'function') window.drawProjects(true); };

export async function storeProjects(change) {
  const before = clone(lib.projectList);
  change();
  redraw();
  const ok = await committed(() => lsPSave());
  if (!ok) {
    lib.projectList = before;
    redraw();
    say('Couldn’t save that. ' + failReason(), null, 6000);
  }
  return ok;
}

// Texts of Settings › Members › Local church and Settings › Advanced › Delete all
// members, and the stored Local church ("tv_mem_church"). No DOM.

export const CHURCH_KEY = 'tv_mem_church';

// The stored {id, name}, or null when it does not parse or has no id.
export function readLocalChurch(text) {
  let v = null;
  try { v = JSON.parse(text); } catch { return null; }
  if (!v || typeof v !== 'object' || typeof v.id !== 'string' || !v.id) return null;
  return { id: v.id, name: typeof v.name === 'string' ? v.name.trim() : '' };
}

// The Local church while it is still a live church of the list, else null.
export function liveLocalChurch(stored, churches) {
  if (!stored) return null;
  const c = (churches || []).find((x) => x && x.id === stored.id);
  return c ? { id: c.id, name: String(c.name || '').trim() } : null;
}

export function localChurchLine(stored, churches) {
  const live = liveLocalChurch(stored, churches);
  if (live) return `New members are linked to ${live.name}.`;
  if (stored) return 'The church you chose before is no longer in Churches. Pick another, or add it below.';
  return churches && churches.length ? 'No local church is set yet.' : 'No churches yet. Add yours below.';
}

// counts: {members, deleted, interactions} of MembersDB.count().
export function wipeText({ members = 0, deleted = 0, interactions = 0 }) {
  return `This permanently erases the details of ${members} ${members === 1 ? 'member' : 'members'}`
    + (deleted ? ` (and ${deleted} in Trash)` : '')
    + (interactions ? `, with ${interactions} visit ${interactions === 1 ? 'note' : 'notes'}` : '')
    + ' from this computer.';
}

export const nothingStored = (c) => !c || (c.members + c.deleted + c.interactions) === 0;

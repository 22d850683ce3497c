// Members and the calendar: reading members for name matching, copying past
// Pastoral/Elder Visits into care histories, and the member picker on the visit
// form's "Who" box.
import { h } from '../../shell/dom.js';
import { norm, collapse, todayStr } from './members-rules.js';
import { matchIn, makePrefill, calendarRows } from './members-view.js';
import * as env from './members-env.js';

let familyFirst = false;
export const familyNameFirst = () => familyFirst;

// Every member (Trash included) and those not in Trash; refreshes the name-order setting.
export async function loadMembers() {
  const db = env.db();
  const [res, settings] = await Promise.all([db.listMembers({ deleted: 'all' }), db.getSettings()]);
  familyFirst = !!settings.familyNameFirst;
  return { all: res.items, active: res.items.filter((m) => !m.deletedAt) };
}

export function linkByName(name, list) {
  if (Array.isArray(list)) return matchIn(list, name, familyFirst);
  return loadMembers().then(({ active }) => matchIn(active, name, familyFirst));
}

async function usable() {
  const db = env.db();
  if (!db) return false;
  await db.ready();
  return db.status().state === 'ready';
}

async function syncOnce({ force = false } = {}) {
  if (!(await usable())) return null;
  const events = env.events();
  if (!events) return null;
  if (!force && !events.length && !env.eventsLoaded()) return null;
  const { all } = await loadMembers();
  const { rows, stale } = calendarRows(events, all, todayStr(), familyFirst);
  const res = await env.db().mirrorVisits(rows);
  // Events that still point at a member who is gone lose that link.
  if (typeof window.saveEvent === 'function') {
    for (const ev of stale) {
      try {
        const vi = { ...ev.visit_info };
        delete vi.memberId;
        await window.saveEvent({ ...ev, visit_info: vi });
      } catch { /* the next copy tries again */ }
    }
  }
  return res;
}

let queue = Promise.resolve();
// Runs one after another; a failure settles with null.
export function syncCalendarVisits(opts = {}) {
  const run = queue.then(() => syncOnce(opts)).catch(() => null);
  queue = run;
  return run;
}

export const changedSomething = (r) => !!r && (r.created || r.updated || r.removed || r.kept) > 0;

// Once at start-up, as soon as the calendar has loaded.
export function syncWhenCalendarLoads(after) {
  let checks = 0;
  const t = setInterval(() => {
    const events = env.events();
    if (events && (events.length || env.eventsLoaded())) {
      clearInterval(t);
      syncCalendarVisits().then(after);
    } else if (++checks >= 40) clearInterval(t);
  }, 750);
}

const primaryPhone = (m) => (m.phones || []).find((p) => p.primary) || (m.phones || [])[0];
const fullName = (m) => [m.firstName, m.lastName].filter(Boolean).join(' ');

const boxes = new WeakMap();

// Attaches the member picker to the visit form's "Who" box. `address` and `contact` are
// the form's boxes; `openMember(id)` shows a member's history; `openNew(prefill, cb)`
// adds one. The returned controller tells the form which member the visit is linked to:
// `setLink(memberId, name)` when a visit is loaded, `memberId()` at saving (kept only
// while the box still reads the linked name).
export function attachWhoBox(input, { address, contact, openMember, openNew } = {}) {
  if (boxes.has(input)) return boxes.get(input);
  let link = null;
  let active = [];
  const pop = h('div', { class: 'mem-pop mem-who-pop', role: 'listbox', 'aria-label': 'Members', hidden: true });
  const status = h('div', { class: 'mem-who-status', 'aria-live': 'polite' });
  const wrap = h('div', { class: 'mem-who' });
  input.replaceWith(wrap);
  wrap.append(input, pop, status);
  input.setAttribute('autocomplete', 'off');

  const fill = (box, value, onlyEmpty) => {
    if (!box || (onlyEmpty && box.value.trim())) return;
    box.value = value;
    box.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const setFromMember = (m, onlyEmpty) => {
    input.value = fullName(m);
    link = { memberId: m.id, name: collapse(input.value) };
    fill(address, [m.address?.line1, m.address?.city].filter(Boolean).join(', '), onlyEmpty);
    const ph = primaryPhone(m);
    fill(contact, ph ? ph.number : (m.emails || [])[0]?.address || '', onlyEmpty);
    drawStatus();
  };
  const linkedMember = () => (link && collapse(input.value) === link.name ? link : null);

  function drawStatus() {
    if (env.locked()) {
      status.replaceChildren(h('span', { class: 'mem-who-hint' }, '🔒 Members is locked, so no names are offered. '),
        h('button', { type: 'button', class: 'btn mem-who-btn', onclick: unlock }, 'Unlock Members'));
      return;
    }
    const text = collapse(input.value);
    if (!text) {
      status.replaceChildren(h('span', { class: 'mem-who-hint' }, 'Start typing to pick someone from Members.'));
      return;
    }
    const q = norm(text);
    const named = active.filter((m) => norm(`${m.firstName} ${m.lastName}`) === q || m.fullNameLower === q);
    if (named.length) {
      if (!linkedMember()) {
        const only = matchIn(active, text, familyFirst);
        if (only) link = { memberId: only.id, name: text };
      }
      const id = linkedMember()?.memberId;
      status.replaceChildren(h('span', { class: 'mem-who-ok' }, '✓ In Members '),
        h('button', { type: 'button', class: 'btn mem-who-btn', onclick: () => openMember?.(id) }, '👤 View history'));
      return;
    }
    status.replaceChildren(h('button', {
      type: 'button', class: 'btn mem-who-btn',
      onclick: () => openNew?.(makePrefill(text, address?.value, contact?.value, '', familyFirst), (m) => setFromMember(m, true)),
    }, `👥 Add “${text}” to Members`));
  }

  // With a PIN set and Members not yet unlocked in this page, no member is read.
  async function unlock() {
    if (!(await env.unlock())) return;
    try { ({ active } = await loadMembers()); } catch { active = []; }
    drawStatus();
  }

  function drawList() {
    if (env.locked()) { active = []; pop.hidden = true; return; }
    const text = collapse(input.value), q = norm(text), digits = text.replace(/\D/g, '');
    const hits = (q ? active.filter((m) => m.fullNameLower.includes(q) || (digits.length >= 3 && (m.phoneDigits || []).some((k) => k.includes(digits)))) : active).slice(0, 8);
    pop.replaceChildren(...hits.map((m) => h('button', {
      type: 'button', class: 'mem-opt', role: 'option',
      onmousedown: (e) => e.preventDefault(),
      onclick: () => { pop.hidden = true; setFromMember(m, false); },
    }, h('span', {}, fullName(m) || '(no name)'), (m.phones || [])[0] ? h('small', {}, m.phones[0].number) : null)));
    pop.hidden = !hits.length;
  }

  input.addEventListener('focus', async () => {
    if (env.locked()) { drawStatus(); return; }
    try { ({ active } = await loadMembers()); } catch { active = []; }
    if (document.activeElement === input) drawList();
    drawStatus();
  });
  input.addEventListener('input', () => {
    if (link && collapse(input.value) !== link.name) link = null;
    drawList();
    drawStatus();
  });
  // Closed a moment after leaving the box, so a pick in the list still lands.
  input.addEventListener('blur', () => setTimeout(() => { if (document.activeElement !== input) pop.hidden = true; }, 200));
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !pop.hidden) { e.preventDefault(); pop.hidden = true; }
  });

  const ctl = {
    setLink(memberId, name) {
      link = memberId ? { memberId: String(memberId), name: collapse(name ?? input.value) } : null;
      if (env.locked()) { active = []; drawStatus(); return; }
      loadMembers().then((r) => { active = r.active; drawStatus(); }).catch(() => drawStatus());
    },
    memberId: () => linkedMember()?.memberId || '',
    linkedName: () => linkedMember()?.name || '',
  };
  boxes.set(input, ctl);
  drawStatus();
  return ctl;
}

// The care log of a member: the Visit History tab, the Future Visits tab and the
// visit form. Saving and deleting go through callbacks of the Members window.
import { h } from '../../shell/dom.js';
import { option, labelled } from './dom.js';
import { TYPES, localStamp } from './members-rules.js';
import { TYPE_LABELS, fmtDate, inDays, careSummary, visitFilters, followUpText } from './members-view.js';

function visitItem(v, today, act) {
  const fu = followUpText(v.followUp, today);
  const copied = v.source === 'calendar';
  const who = [v.pastorName && `Visited by ${v.pastorName}`, v.location && `📍 ${v.location}`].filter(Boolean).join(' · ');
  let notes = null;
  if (v.notes) {
    if (v.sensitive) {
      const body = h('p', { class: 'mv-notes', hidden: true }, v.notes);
      const btn = h('button', { type: 'button', class: 'mv-reveal', 'aria-expanded': 'false' }, 'Show private note');
      btn.addEventListener('click', () => {
        body.hidden = !body.hidden;
        btn.textContent = body.hidden ? 'Show private note' : 'Hide private note';
        btn.setAttribute('aria-expanded', String(!body.hidden));
      });
      notes = h('div', { class: 'mv-private' }, h('span', { class: 'mv-lock', 'aria-hidden': 'true' }, '🔒'), btn, body);
    } else notes = h('p', { class: 'mv-notes' }, v.notes);
  }
  return h('li', { class: 'mv' + (copied ? ' mv-cal' : ''), dataset: { id: v.id } },
    h('div', { class: 'mv-head' },
      h('strong', { class: 'mv-type' }, TYPE_LABELS[v.type] || TYPE_LABELS.other),
      copied ? h('span', { class: 'mem-chip mem-chip-cal' }, '📅 From calendar') : null,
      h('span', { class: 'mv-when' }, fmtDate(v.dateTime)),
      v.durationMin ? h('span', { class: 'mv-min' }, `${v.durationMin} min`) : null),
    who ? h('div', { class: 'mv-who' }, who) : null,
    notes,
    v.outcome ? h('p', { class: 'mv-notes mv-outcome' }, v.outcome) : null,
    fu ? h('p', { class: 'mv-fu' + (fu.due ? ' is-due' : '') + (v.followUp.done ? ' is-done' : '') }, fu.text) : null,
    h('div', { class: 'mv-actions' },
      h('button', { type: 'button', class: 'btn mv-btn', onclick: () => act.edit(v) }, 'Edit'),
      v.followUp && v.followUp.date
        ? h('button', { type: 'button', class: 'btn mv-btn', onclick: () => act.toggleDone(v) }, v.followUp.done ? 'Mark not done' : 'Mark done') : null,
      copied
        ? h('button', { type: 'button', class: 'btn mv-btn', onclick: () => act.openCal(v.eventId) }, 'Open in calendar')
        : h('button', { type: 'button', class: 'btn mv-btn mv-del', onclick: () => act.remove(v) }, 'Delete')));
}

// `visits` newest first; `view` holds the filters {type, year, all} and lives with the window.
export function historyTab(visits, today, view, act) {
  const { summary, line } = careSummary(visits, today);
  const wrap = h('div', { class: 'mem-care' });
  const draw = () => {
    const shown = visits.filter((v) => (!view.type || v.type === view.type) && (!view.year || String(v.date).startsWith(view.year)));
    const list = view.all ? shown : shown.slice(0, 10);
    const { types, years } = visitFilters(visits);
    wrap.replaceChildren(...[
      h('div', { class: 'mem-care-top' },
        h('div', { class: 'mem-care-text' },
          summary ? h('p', { class: 'mem-care-sum' }, summary) : null,
          h('p', { class: 'mem-care-line' }, line)),
        h('button', { type: 'button', class: 'btn pri', onclick: act.log }, '+ Log a visit')),
      visits.length > 1 ? h('div', { class: 'mem-care-filters' },
        h('select', { class: 'mem-in', 'aria-label': 'Visit type', value: view.type, onchange: (e) => { view.type = e.target.value; draw(); } },
          option('', 'All types'), types.map((t) => option(t, TYPE_LABELS[t]))),
        h('select', { class: 'mem-in', 'aria-label': 'Year', value: view.year, onchange: (e) => { view.year = e.target.value; draw(); } },
          option('', 'All years'), years.map((y) => option(y, y)))) : null,
      list.length ? h('ol', { class: 'mv-list' }, list.map((v) => visitItem(v, today, act)))
        : h('p', { class: 'mem-empty' }, visits.length ? 'No visits match.' : 'No visits yet. Tap “+ Log a visit” after you call on someone.'),
      shown.length > list.length
        ? h('button', { type: 'button', class: 'mem-more', onclick: () => { view.all = true; draw(); } }, `Show all ${shown.length} visits`) : null,
    ].filter(Boolean));
  };
  draw();
  return wrap;
}

export function futureTab(events, today, openCal) {
  if (!events.length) {
    return h('p', { class: 'mem-empty' }, 'No visits planned. Add a Pastoral/Elder Visit on the Calendar with this person’s name and it will be listed here.');
  }
  return h('ol', { class: 'mv-list' }, events.map((ev) => {
    const vi = ev.visit_info || {};
    return h('li', { class: 'mv mv-cal' },
      h('div', { class: 'mv-head' },
        h('strong', { class: 'mv-type' }, fmtDate(ev.date)),
        h('span', { class: 'mem-chip mem-chip-cal' }, 'Planned visit'),
        h('span', { class: 'mv-when' }, inDays(ev.date, today))),
      vi.address ? h('div', { class: 'mv-who' }, `📍 ${vi.address}`) : null,
      vi.reason ? h('p', { class: 'mv-notes' }, vi.reason) : null,
      h('div', { class: 'mv-actions' }, h('button', { type: 'button', class: 'btn mv-btn', onclick: () => openCal(ev.id) }, 'Open in calendar')));
  }));
}

// The visit form, built once. `onSave` gets the visit input and answers true when it
// was stored (the form then closes) or a message to show in the form. `open` resolves,
// once the form has closed, with whether a visit was saved.
export function visitForm() {
  const type = h('select', { class: 'mem-in', 'aria-label': 'Type' }, TYPES.map((t) => option(t, TYPE_LABELS[t])));
  const when = h('input', { class: 'mem-in', type: 'datetime-local', 'aria-label': 'Date & time' });
  const by = h('input', { class: 'mem-in', type: 'text', 'aria-label': 'Visited by' });
  const place = h('input', { class: 'mem-in', type: 'text', 'aria-label': 'Place' });
  const minutes = h('input', { class: 'mem-in mem-num', type: 'number', min: 1, step: 1, 'aria-label': 'Minutes' });
  const notes = h('textarea', { class: 'mem-in', rows: 4, 'aria-label': 'Notes' });
  const priv = h('input', { type: 'checkbox' });
  const fuDate = h('input', { class: 'mem-in', type: 'date', 'aria-label': 'Follow up on' });
  const fuText = h('input', { class: 'mem-in', type: 'text', 'aria-label': 'Follow-up reminder' });
  const locked = h('p', { class: 'note mem-locked' }, 'Date, type and place come from the calendar');
  const title = h('h2', { class: 'mem-dlg-title' });
  const info = h('p', { class: 'note mem-dlg-info', role: 'status' });
  const msg = h('p', { class: 'mem-dlg-msg', role: 'alert' });
  const saveBtn = h('button', { type: 'submit', class: 'btn pri' }, 'Save visit');
  const cancel = h('button', { type: 'button', class: 'btn', onclick: () => dlg.close() }, 'Cancel');
  const dlg = h('dialog', { class: 'mem-visit-dlg', id: 'mem-visit-dlg', 'aria-label': 'Visit' },
    h('form', { method: 'dialog', class: 'mem-visit-form', novalidate: true },
      title,
      info,
      h('div', { class: 'mem-grid' },
        labelled('Type', type), labelled('Date & time', when),
        labelled('Visited by', by), labelled('Place', place),
        labelled('Minutes', minutes),
        locked,
        labelled('Notes', notes, 'mem-wide'),
        h('label', { class: 'mem-check mem-wide' }, priv, 'Private note (hidden until clicked)'),
        labelled('Follow up on', fuDate), labelled('Follow-up reminder', fuText)),
      msg,
      h('div', { class: 'dlg-btns' }, cancel, saveBtn)));
  let current = null, save = null, isNew = false, done = null, stored = false;
  type.addEventListener('change', () => { if (isNew) priv.checked = type.value === 'counseling'; });
  dlg.querySelector('form').addEventListener('submit', async (e) => {
    e.preventDefault();
    msg.textContent = '';
    const copied = current && current.source === 'calendar';
    const oldFu = current?.followUp || { date: '', text: '', done: false };
    const input = {
      pastorName: by.value, durationMin: minutes.value, notes: notes.value, sensitive: priv.checked,
      followUp: { date: fuDate.value, text: fuText.value, done: fuDate.value === oldFu.date ? !!oldFu.done : false },
    };
    if (!copied) Object.assign(input, { type: type.value, dateTime: when.value, location: place.value });
    saveBtn.disabled = true;
    try {
      const res = await save(input);
      if (res === true) { stored = true; dlg.close(); }
      else if (typeof res === 'string') msg.textContent = res;
    } finally {
      saveBtn.disabled = false;
    }
  });
  dlg.addEventListener('close', () => { const d = done; done = null; d?.(stored); });
  return {
    el: dlg,
    // `note` is a line shown at the top (a toast would vanish as the form opens).
    open(visit, { visitor = '', onSave, note = '' }) {
      current = visit;
      isNew = !visit;
      stored = false;
      save = onSave;
      const v = visit || {};
      title.textContent = visit ? 'Edit visit' : 'Log a visit';
      type.value = v.type || 'home visit';
      when.value = v.dateTime ? (v.dateTime.length === 10 ? v.dateTime + 'T00:00' : v.dateTime) : localStamp();
      by.value = visit ? v.pastorName || '' : visitor;
      place.value = v.location || '';
      minutes.value = v.durationMin ? String(v.durationMin) : '';
      notes.value = v.notes || '';
      priv.checked = visit ? !!v.sensitive : false;
      fuDate.value = v.followUp?.date || '';
      fuText.value = v.followUp?.text || '';
      const copied = v.source === 'calendar';
      type.disabled = when.disabled = place.disabled = copied;
      locked.hidden = !copied;
      msg.textContent = '';
      info.textContent = note;
      if (!dlg.isConnected) document.body.append(dlg);
      dlg.showModal();
      (copied ? by : type).focus();
      return new Promise((resolve) => { done = resolve; });
    },
  };
}

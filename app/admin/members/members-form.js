// The Details tab of the member form: five sections of boxes built from a record (or a
// prefill), and `collect`, which turns the boxes back into a member input. Values the
// boxes cannot show (a birthday typed elsewhere, free-text "member since") are kept
// unless the person changes them.
import { h } from '../../shell/dom.js';
import { option, labelled } from './dom.js';
import { norm, STATUSES } from './members-rules.js';
import { STATUS_LABELS, MONTHS, dateParts, partsValue } from './members-view.js';

const PHONE_TYPES = [['mobile', 'Mobile'], ['home', 'Home'], ['work', 'Work'], ['other', 'Other']];
let formNo = 0;

function section(title, open, ...body) {
  return h('details', { class: 'mem-sec', open }, h('summary', { class: 'mem-sec-head' }, title), h('div', { class: 'mem-sec-body' }, ...body));
}

// Day, month and "Year (if known)" lists for a date-only value.
function dateBoxes(label, value, onChange) {
  const p = dateParts(value);
  const thisYear = new Date().getFullYear();
  const years = [];
  for (let y = thisYear; y >= 1900; y--) years.push(String(y));
  if (p && p.year && !years.includes(p.year)) years.push(p.year);
  const day = h('select', { class: 'mem-in', 'aria-label': label + ' day', value: p ? String(p.day) : '' },
    option('', 'Day'), Array.from({ length: 31 }, (_, i) => option(String(i + 1), String(i + 1))));
  const month = h('select', { class: 'mem-in', 'aria-label': label + ' month', value: p ? String(p.month) : '' },
    option('', 'Month'), MONTHS.map((m, i) => option(String(i + 1), m)));
  const year = h('select', { class: 'mem-in', 'aria-label': label + ' year', value: p ? p.year : '' },
    option('', 'Year (if known)'), years.map((y) => option(y, y)));
  let touched = false;
  for (const s of [day, month, year]) s.addEventListener('change', () => { touched = true; onChange?.(); });
  const kept = !p && value ? h('span', { class: 'mem-kept' }, `Saved as “${value}”`) : null;
  return {
    el: h('div', { class: 'mem-field' }, h('span', { class: 'mem-lbl' }, label), h('div', { class: 'mem-date3' }, day, month, year), kept),
    value: () => (touched || p ? partsValue(day.value, month.value, year.value) : value || ''),
  };
}

// Builds the Details form. `church` is {id, name} or null; `churchBox` comes from the
// caller (it saves links of a stored member at once).
export function memberForm(rec, { churchBox, onDirty } = {}) {
  const n = ++formNo;
  const r = rec || {};
  const form = h('form', { class: 'mem-form', novalidate: true, autocomplete: 'off', onsubmit: (e) => e.preventDefault() });
  const dirty = () => onDirty?.();
  const text = (label, value, attrs = {}) => h('input', { class: 'mem-in', type: 'text', value: value || '', 'aria-label': label, ...attrs });

  const first = text('First name', r.firstName, { autofocus: !rec?.id });
  const last = text('Last name', r.lastName);
  const preferred = text('Preferred name', r.preferredName);
  const status = h('select', { class: 'mem-in', 'aria-label': 'Status', value: STATUSES.includes(r.status) ? r.status : 'active' },
    STATUSES.map((s) => option(s, STATUS_LABELS[s])));
  const custom = text('Describe the status', r.statusCustom);
  const customField = labelled('Describe the status', custom);
  const showCustom = () => { customField.hidden = status.value !== 'custom'; };
  status.addEventListener('change', showCustom);
  showCustom();

  // Phones and e-mails: rows with one "Main" choice each.
  const phoneList = h('div', { class: 'mem-rows' });
  const mailList = h('div', { class: 'mem-rows' });
  const phoneRow = (p = {}) => {
    const row = h('div', { class: 'mem-row mem-phone' },
      h('select', { class: 'mem-in', 'aria-label': 'Phone type', value: PHONE_TYPES.some(([k]) => k === p.label) ? p.label : 'mobile' },
        PHONE_TYPES.map(([k, l]) => option(k, l))),
      h('input', { class: 'mem-in', type: 'tel', value: p.number || '', 'aria-label': 'Phone number', placeholder: 'Phone number' }),
      h('label', { class: 'mem-main' }, h('input', { type: 'radio', name: `mem-ph-${n}`, checked: !!p.primary }), 'Main'),
      h('button', { type: 'button', class: 'icon-btn mem-x', title: 'Remove this phone', 'aria-label': 'Remove this phone', onclick: () => { row.remove(); dirty(); } }, '✕'));
    phoneList.append(row);
    return row;
  };
  const mailRow = (e = {}) => {
    const row = h('div', { class: 'mem-row mem-mail', dataset: { label: e.label || 'home' } },
      h('input', { class: 'mem-in', type: 'email', value: e.address || '', 'aria-label': 'E-mail address', placeholder: 'E-mail address' }),
      h('label', { class: 'mem-main' }, h('input', { type: 'radio', name: `mem-em-${n}`, checked: !!e.primary }), 'Main'),
      h('button', { type: 'button', class: 'icon-btn mem-x', title: 'Remove this e-mail', 'aria-label': 'Remove this e-mail', onclick: () => { row.remove(); dirty(); } }, '✕'));
    mailList.append(row);
    return row;
  };
  const phones = Array.isArray(r.phones) ? r.phones : [];
  if (phones.length) phones.forEach(phoneRow);
  else if (!rec?.id) phoneRow({ label: 'mobile', primary: true });
  (Array.isArray(r.emails) ? r.emails : []).forEach(mailRow);
  const addPhone = h('button', { type: 'button', class: 'mem-add', onclick: () => { phoneRow().querySelector('input[type=tel]').focus(); dirty(); } }, '+ Add phone');
  const addMail = h('button', { type: 'button', class: 'mem-add', onclick: () => { mailRow().querySelector('input').focus(); dirty(); } }, '+ Add e-mail');

  const a = r.address || {};
  const addr = {
    line1: text('Address line 1', a.line1), line2: text('Address line 2', a.line2), city: text('City', a.city),
    region: text('Region or state', a.region), postalCode: text('Postal code', a.postalCode), country: text('Country', a.country),
  };

  const birthday = dateBoxes('Birthday', r.birthday, dirty);
  const anniversary = dateBoxes('Anniversary', r.anniversary, dirty);
  const sinceIsDate = /^\d{4}-\d{2}-\d{2}$/.test(r.memberSince || '');
  const since = h('input', { class: 'mem-in', type: 'date', value: sinceIsDate ? r.memberSince : '', 'aria-label': 'Member since' });
  let sinceTouched = false;
  since.addEventListener('change', () => { sinceTouched = true; });
  const sinceKept = !sinceIsDate && r.memberSince ? h('span', { class: 'mem-kept' }, `Saved as “${r.memberSince}”`) : null;

  const tags = text('Tags', (r.tags || []).join(', '), { placeholder: 'Choir, Elder, Youth…' });
  const notes = h('textarea', { class: 'mem-in', rows: 4, 'aria-label': 'Notes', value: r.notes || '' });
  const care = r.careFlags || {};
  const needsVisit = h('input', { type: 'checkbox', checked: !!care.needsVisit });
  const every = h('input', { class: 'mem-in mem-num', type: 'number', min: 1, step: 1, value: care.visitEveryDays ? String(care.visitEveryDays) : '', 'aria-label': 'Visit every how many days' });

  form.append(
    section('Name & status', true,
      h('div', { class: 'mem-grid' },
        labelled('First name', first), labelled('Last name', last), labelled('Preferred name', preferred),
        labelled('Status', status), customField,
        churchBox ? h('div', { class: 'mem-field mem-wide' }, h('span', { class: 'mem-lbl' }, 'Church'), churchBox.el) : null)),
    section('Phone & e-mail', true, phoneList, addPhone, mailList, addMail),
    section('Address', false, h('div', { class: 'mem-grid' },
      labelled('Address line 1', addr.line1, 'mem-wide'), labelled('Address line 2', addr.line2, 'mem-wide'),
      labelled('City', addr.city), labelled('Region or state', addr.region),
      labelled('Postal code', addr.postalCode), labelled('Country', addr.country))),
    section('Dates', true, h('div', { class: 'mem-grid' },
      birthday.el, anniversary.el, h('label', { class: 'mem-field' }, h('span', { class: 'mem-lbl' }, 'Member since'), since, sinceKept))),
    section('Tags, notes & care', false, h('div', { class: 'mem-grid' },
      labelled('Tags (separated by commas)', tags, 'mem-wide'), labelled('Notes', notes, 'mem-wide'),
      h('label', { class: 'mem-check mem-wide' }, needsVisit, 'Needs a visit'),
      h('label', { class: 'mem-check mem-wide' }, 'Visit every ', every, ' days (optional)'))),
  );

  form.addEventListener('input', (e) => { if (!e.target.closest('[data-nodirty]')) dirty(); });
  form.addEventListener('change', (e) => { if (!e.target.closest('[data-nodirty]')) dirty(); });

  const rows = (list, sel) => [...list.querySelectorAll('.mem-row')].map((row) => ({ row, input: row.querySelector(sel), main: row.querySelector('input[type=radio]').checked }));

  return {
    el: form,
    focusName: () => first.focus(),
    collect() {
      const church = churchBox ? churchBox.value() : { id: r.churchId || '', name: r.churchName || '' };
      return {
        firstName: first.value, lastName: last.value, preferredName: preferred.value,
        status: status.value, statusCustom: custom.value,
        churchId: church.id, churchName: church.name,
        phones: rows(phoneList, 'input[type=tel]').map(({ row, input, main }) => ({ label: row.querySelector('select').value, number: input.value, primary: main })),
        emails: rows(mailList, 'input[type=email]').map(({ row, input, main }) => ({ label: row.dataset.label, address: input.value, primary: main })),
        address: Object.fromEntries(Object.entries(addr).map(([k, el]) => [k, el.value])),
        birthday: birthday.value(), anniversary: anniversary.value(),
        memberSince: sinceTouched || sinceIsDate ? since.value : r.memberSince || '',
        tags: tags.value.split(','),
        notes: notes.value,
        careFlags: { needsVisit: needsVisit.checked, visitEveryDays: every.value },
      };
    },
  };
}

// The church box: pick a live church, or add the typed name as a new one. Typing here
// is not an edit of the member; only a pick or a clear calls `onPick`, which answers
// the church to keep ({id, name}), or false to keep the one before.
export function churchBox({ church, list, canAdd, onPick }) {
  let current = church && church.id ? { ...church } : { id: '', name: (church && church.name) || '' };
  const input = h('input', { class: 'mem-in', type: 'text', value: current.name, placeholder: 'Type to find a church', 'aria-label': 'Church', role: 'combobox', 'aria-autocomplete': 'list', 'aria-expanded': 'false' });
  const pop = h('div', { class: 'mem-pop', role: 'listbox', 'aria-label': 'Churches', hidden: true });
  const clear = h('button', { type: 'button', class: 'icon-btn mem-x', title: 'Remove church', 'aria-label': 'Remove church', hidden: !current.name }, '✕');
  const el = h('div', { class: 'mem-combo', dataset: { nodirty: '' } }, input, clear, pop);
  const close = () => { pop.hidden = true; input.setAttribute('aria-expanded', 'false'); };
  const pick = async (c) => {
    close();
    const prev = current;
    current = c;
    input.value = c.name;
    clear.hidden = !c.name;
    const res = await onPick(c, prev);
    if (res && typeof res === 'object') current = { id: res.id, name: res.name };
    else if (res === false) current = prev;
    input.value = current.name;
    clear.hidden = !current.name;
  };
  const draw = () => {
    const typed = input.value.trim(), q = norm(typed);
    const churches = list();
    const hits = churches.filter((c) => !q || norm(c.name).includes(q) || norm(c.place).includes(q));
    pop.replaceChildren(...hits.map((c) => h('button', { type: 'button', class: 'mem-opt', role: 'option', onmousedown: (e) => e.preventDefault(), onclick: () => pick({ id: c.id, name: c.name }) },
      h('span', {}, c.name), c.place ? h('small', {}, c.place) : null)));
    if (typed && canAdd() && !churches.some((c) => norm(c.name) === q)) {
      pop.append(h('button', { type: 'button', class: 'mem-opt mem-opt-add', role: 'option', onmousedown: (e) => e.preventDefault(), onclick: () => pick({ id: '', name: typed, add: true }) },
        `+ Add “${typed}” as a new church`));
    }
    if (!pop.childElementCount) pop.append(h('div', { class: 'mem-opt-none' }, churches.length ? 'No church matches.' : 'No churches yet.'));
    pop.hidden = false;
    input.setAttribute('aria-expanded', 'true');
  };
  input.addEventListener('focus', draw);
  input.addEventListener('input', draw);
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !pop.hidden) { e.preventDefault(); e.stopPropagation(); close(); }
    if (e.key === 'Enter') { e.preventDefault(); pop.querySelector('.mem-opt')?.click(); }
  });
  input.addEventListener('blur', () => {
    setTimeout(() => { if (document.activeElement !== input) { close(); input.value = current.name; } }, 150);
  });
  clear.addEventListener('click', () => pick({ id: '', name: '' }));
  return { el, value: () => ({ id: current.id, name: current.name }) };
}

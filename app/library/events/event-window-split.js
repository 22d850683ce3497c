// The series of a Prayer Week or Seminar and how its sermons are shared out over the
// days: the plan line by line, and the dialog "Sermons for each day".

import { h } from '../../shell/dom.js';
import { say, libDialog } from '../core/ui.js';
import { lib } from '../core/store.js';
import { addDays } from '../core/dates.js';
import { shortDay } from '../calendar/calendar-logic.js';
import {
  splitStatus, splitFromPlan, defaultSplit, splitFits, planOf, planLines, seriesLabel, mismatchText, splitQuestion, totalLine, MSG,
} from './event-window-logic.js';

const seriesById = (id) => (id ? lib.seriesList.find((s) => s && s.id === id) || null : null);
const itemsOf = (sr) => (sr && Array.isArray(sr.items) ? sr.items.filter((x) => x && typeof x === 'object') : []);

function itemTitle(it) {
  const s = it.sermonId ? lib.sermons.find((x) => x && x.id === it.sermonId) : null;
  return (s && s.title) || String(it.title || '').trim() || 'Untitled sermon';
}

// days(): the run's days; date(): the start date; onChange() after the split changed.
export function splitPanel({ days, date, onChange }) {
  const S = { id: '', split: null, prev: null, reason: '' };
  const select = h('select', { id: 'evSeries', class: 'ew-series', 'aria-label': 'Series (optional)' });
  const plan = h('div', { id: 'evPlan', class: 'ew-plan', 'aria-live': 'polite' });
  const el = h('div', { class: 'ew-field', id: 'evSeriesRow' }, h('label', { class: 'ew-lbl', for: 'evSeries', text: 'Series (optional)' }), select, plan);

  let dlg = null;
  let boxes = [];
  let total = null;
  let use = null;
  let question = null;

  function fillSelect() {
    const opts = [h('option', { value: '', text: 'No series' })];
    const list = lib.seriesList.filter((s) => s && s.id).slice().sort((a, b) => String(a.title || '').localeCompare(String(b.title || '')));
    for (const sr of list) opts.push(h('option', { value: sr.id, text: seriesLabel(sr) }));
    select.replaceChildren(...opts);
    select.value = S.id;
  }

  function draw() {
    const sr = seriesById(S.id);
    const n = days();
    const st = splitStatus(sr ? { items: itemsOf(sr) } : null, S.split, n);
    if (st.kind === 'ok') S.split = st.split;
    const m = itemsOf(sr).length;
    const link = (text, reason) => h('button', { type: 'button', class: 'linkish', text, onclick: () => openDialog(reason) });
    if (st.kind === 'none') plan.replaceChildren();
    else if (st.kind === 'empty') plan.replaceChildren(h('p', { class: 'note', text: MSG.noSeriesItems }));
    else if (st.kind === 'ask') plan.replaceChildren(h('p', { class: 'ew-warn', text: mismatchText(m, n) + ' ' }, link('Choose how many sermons go on each day', 'manual')));
    else {
      const start = date();
      const lines = planLines(itemsOf(sr), S.split, itemTitle, (i) => (start ? shortDay(addDays(start, i)) : ''));
      plan.replaceChildren(h('ol', { class: 'ew-days' }, ...lines.map((t) => h('li', { text: t }))), m > 1 ? link('Change split', 'manual') : '');
    }
    return st;
  }

  // Re-checks the split; the change named by reason opens the dialog when it is needed.
  function check(reason) {
    const st = draw();
    if (st.kind === 'ask' && reason) openDialog(reason);
    return st;
  }

  function buildDialog() {
    dlg = libDialog('evSplitDlg', 'Sermons for each day', 'small-dlg split-dlg');
    question = h('p', { id: 'evSplitQ', class: 'split-q' });
    total = h('p', { id: 'evSplitTotal', class: 'split-total', 'aria-live': 'polite' });
    use = h('button', { type: 'button', id: 'evSplitUse', class: 'btn pri', text: 'Use this split' });
    const cancel = h('button', { type: 'button', class: 'btn', text: 'Cancel', onclick: () => dlg.close() });
    dlg.replaceChildren(h('h2', { text: 'Sermons for each day' }), question, h('div', { id: 'evSplitDays', class: 'split-days' }), total, h('div', { class: 'dlg-btns' }, cancel, use));
    use.addEventListener('click', () => {
      S.split = boxes.map((b) => Number.parseInt(b.value, 10) || 0);
      S.reason = 'used';
      dlg.close();
      draw();
      onChange();
    });
    // Cancelled after choosing another series: the series and split from before come back.
    dlg.addEventListener('close', () => {
      if (S.reason === 'series' && S.prev) {
        S.id = S.prev.id;
        S.split = S.prev.split;
        select.value = S.id;
        draw();
        onChange();
      }
      S.reason = '';
    });
  }

  function drawTotal(m) {
    const t = boxes.reduce((a, b) => a + (Number.parseInt(b.value, 10) || 0), 0);
    const line = totalLine(t, m);
    total.textContent = line.text;
    total.classList.toggle('warn', !line.ok);
    use.disabled = !line.ok;
  }

  function openDialog(reason) {
    const sr = seriesById(S.id);
    const m = itemsOf(sr).length;
    const n = days();
    if (!sr || !m) return;
    if (!dlg) buildDialog();
    S.reason = reason;
    question.textContent = splitQuestion(sr.title || 'Untitled series', m, n);
    const preset = splitFits(S.split, m, n) ? S.split : defaultSplit(m, n);
    const start = date();
    boxes = preset.map((v, i) => h('input', { type: 'number', min: 0, max: m, step: 1, value: String(v), id: 'evSplit' + i, class: 'split-n' }));
    dlg.querySelector('#evSplitDays').replaceChildren(...boxes.map((b, i) => h('label', { class: 'split-day', for: b.id },
      h('span', { text: 'Day ' + (i + 1) + (start ? ' · ' + shortDay(addDays(start, i)) : '') }), b)));
    for (const b of boxes) b.addEventListener('input', () => drawTotal(m));
    drawTotal(m);
    if (!dlg.open) dlg.showModal();
    boxes[0].focus();
    if (reason === 'save') say(MSG.chooseSplit, null, 5000);
  }

  select.addEventListener('change', () => {
    S.prev = { id: S.id, split: S.split };
    S.id = select.value;
    S.split = null;
    check('series');
    onChange();
  });

  return {
    el,
    // from an opened event: its series and, when it still fits, its stored plan
    setFrom(ev) {
      const sr = ev && ev.series_id ? seriesById(ev.series_id) : null;
      S.id = sr ? sr.id : '';
      S.prev = null;
      S.split = sr ? splitFromPlan(ev.day_plan, itemsOf(sr).length, days()) : null;
      fillSelect();
      draw();
    },
    check,
    draw,
    // {ok, seriesId, dayPlan}; a split that does not fit opens the dialog and stops the save
    forSave() {
      const sr = seriesById(S.id);
      if (!sr) return { ok: true, seriesId: '', dayPlan: null };
      const st = check('');
      if (st.kind === 'ask') { openDialog('save'); return { ok: false }; }
      const items = itemsOf(sr);
      return { ok: true, seriesId: sr.id, dayPlan: st.kind === 'ok' ? planOf(items, S.split) : Array.from({ length: days() }, () => []) };
    },
  };
}

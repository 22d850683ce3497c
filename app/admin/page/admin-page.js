// The Church Admin page (view "admin"): the menu group's landing page, a grid of
// large cards that each open a tool over the page. A card runs its tool by clicking
// the tool's menu base button, as the menu itself does, so the page needs to know
// nothing of how a tool opens. Cards of tools whose button is missing are left out.
import '../../assets/admin-page.css';
import { h } from '../../shell/dom.js';

const CARDS = [
  { base: 'nav-members', icon: 'adm-members', emoji: '👥', name: 'Members', tip: 'Member directory with birthdays and anniversaries.' },
  { base: 'nav-churchevents', icon: 'adm-events', emoji: '🎉', name: 'Church Calendar', tip: 'Manage your church events, then share them with your congregation as a picture or a link.' },
  { base: 'nav-visitreport', icon: 'adm-visit', emoji: '🏠', name: 'Visitation Reports', tip: 'Pastoral and elder visit summaries for the board, to print or save as Excel.' },
  { base: 'nav-schedulevisit', icon: 'adm-schedule', emoji: '🗓', name: 'Schedule Visit', tip: 'Add a pastoral or elder visit to the calendar.' },
];

function card(c) {
  const ico = h('span', { class: 'adm-ico', 'aria-hidden': 'true' });
  const svg = typeof window.tileIcon === 'function' ? window.tileIcon(c.icon) : '';
  if (svg) ico.innerHTML = svg; // our own drawing, no outside text
  else ico.textContent = c.emoji;
  return h('li', { class: 'adm-cell' },
    h('button', {
      type: 'button', class: 'adm-card', title: c.tip, dataset: { base: c.base },
      onclick: () => document.getElementById(c.base)?.click(),
    }, ico, h('span', { class: 'adm-name' }, c.name), h('span', { class: 'adm-tip' }, c.tip)));
}

function draw(view) {
  const cards = CARDS.filter((c) => document.getElementById(c.base));
  view.replaceChildren(
    h('header', { class: 'adm-head' },
      h('h1', { class: 'adm-title' }, 'Church Admin'),
      h('p', { class: 'adm-sub' }, 'Members, visits and church events for pastors and elders')),
    h('h2', { class: 'adm-tools' }, 'Church Admin tools'),
    h('ul', { class: 'adm-grid', role: 'list' }, cards.map(card)));
}

export function admEnter() {
  const view = document.getElementById('view-admin');
  if (view && !view.firstChild) draw(view);
}

// Church administration lives on computers only.
if (!(typeof window.isPhoneDevice === 'function' && window.isPhoneDevice())) window.admEnter = admEnter;

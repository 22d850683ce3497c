// The Help window's topics in English, in the order the window lists them. Each is our
// own HTML; {{menu}}, {{pills}}, {{notes}}, {{version}}, {{updated}}, {{path:a|b}} and
// {{go:id|text}} are filled when the window builds it (help-core.js fillTokens).

export const UPDATED = '2026-12-04';
export const NOTES_START = '1.0-start';
export const NO_MATCH = 'No help topics match your search.';

// Release notes: [type, text, version, category]. Empty until version 1.0.
export const RELEASE_NOTES = [];

// The main menu as the Getting Started topic shows it.
export const MENU_MAP = [
  ['📅', 'Calendar', 'Your preaching calendar: events, visits, what is coming up.'],
  ['✍️', 'Writing Studio', 'Write a sermon’s manuscript with the Bible beside it, print it or preach from the prompter.'],
  ['📚', 'Sermons', 'The Sermon Library, the Churches you preach at and the Sermon Reports.'],
  ['📖', 'Library', 'Series, topics, children’s stories and Bible studies.'],
  ['⛪', 'Church Admin', 'Members, visitation report, visits and church events (computer only).'],
  ['🌍', 'Community Library', 'Sermons other pastors share, to download into your library.'],
  ['⚙️', 'Settings', 'Appearance, language, reminders, backup and more.'],
  ['❓', 'Help', 'This handbook, and “Report a problem”.'],
  ['👤', 'Profile', 'Your account: sign in, sync between devices and cloud backup.'],
];

// The sermon status pills: [status key, label, meaning].
export const PILLS = [
  ['progress', 'In Progress', 'Still being prepared.'],
  ['ready', 'Ready to Preach', 'Completed and available.'],
  ['revise', 'Needs Revision', 'Should be updated before being used again.'],
  ['archived', 'Archived', 'Kept for reference but no longer actively used.'],
];

export const TOPICS = [
  {
    id: 'start', title: 'Getting Started', sub: 'Adding sermons and organising your library',
    html: `<p>Velquora keeps your sermons, where and when you preached them, your preaching calendar and your manuscripts in one place. Everything is stored in this app on this computer; nothing leaves it unless you back it up, sync it or send it.</p>
<h4>The main menu</h4>
{{menu}}
<h4>Your first sermon</h4>
<ol><li>Open {{path:Sermons|Sermon Library}} and tap <b>+ New sermon</b>.</li>
<li>Type the title and the scripture (for example John 3:16), choose its status and save.</li>
<li>To write the manuscript, open the sermon and tap <b>✍️ Studio</b>, or go to <b>Writing Studio</b>.</li>
<li>Put it on the calendar: in <b>Calendar</b> tap <b>Add Event</b>, choose the church and the sermon.</li></ol>
<p>Each sermon carries a status pill:</p>
{{pills}}
<p>Not sure where something is? Tap <b>💡 Help</b> at the bottom right: it shows the three most important things on the page you are on, finds any task by a few words, and can guide you step by step. More in {{go:sermons|Managing Sermons}} and {{go:calendar|Calendar}}.</p>`,
  },
  {
    id: 'sermons', title: 'Managing Sermons', sub: 'Adding, finding and editing sermons',
    html: `<p>The Sermon Library ({{path:Sermons|Sermon Library}}) lists every sermon as a card with its title, scripture, status and when it was last preached.</p>
<ul><li><b>Add:</b> tap <b>+ New sermon</b>, fill in the title and scripture and save. Series, topics, hymns, notes and the file link are optional.</li>
<li><b>Find:</b> type in the search box: titles, scripture, topics, notes and written manuscripts are searched. A scripture such as “Romans 8” finds every sermon on that chapter. The filters narrow by status, topic, series or book.</li>
<li><b>Edit:</b> tap a card to open the sermon window; changes are kept when you close it. A sermon you were editing when something went wrong is offered back the next time you open it.</li>
<li><b>Status:</b> the coloured pill on each card:</li></ul>
{{pills}}
<p>A sermon someone sent you arrives as a file: tap <b>⬇ Import Sermon</b>. To send one, open it and use <b>Send / Share</b>. The sermon window’s history shows every time and place you preached it (see {{go:tracking|Tracking Preaching}}).</p>`,
  },
  {
    id: 'studio', title: 'Sermon Writing Studio', sub: 'Writing the manuscript with the Bible beside it',
    html: `<p>The Writing Studio ({{path:Writing Studio}}) is where a sermon is written. Choose a sermon in the box at the top or tap <b>+ New sermon</b>.</p>
<ul><li><b>Tabs:</b> details, the manuscript, points, illustrations and more. The manuscript editor has headings, lists, bold and highlights; it saves two seconds after you stop typing.</li>
<li><b>Bible:</b> the Bible panel shows the passage beside your writing, with other translations, commentary notes and your own highlights and notes.</li>
<li><b>Dictation and spell check:</b> speak instead of typing, with commands such as “new paragraph”; words the spell check does not know are underlined.</li>
<li><b>Print and Word:</b> set up the page, print the sermon, or save it as a Word document; Word files can also fill sermons.</li>
<li><b>Prompter:</b> preach from a large scrolling text, with an optional recording.</li></ul>
<p>Everything you write is saved with the sermon in your library, and is part of every backup ({{go:backup|Backup and Restore}}).</p>`,
  },
  {
    id: 'series', title: 'Sermon Series', sub: 'Planning sermons that belong together',
    html: `<p>A series groups sermons in order, for example a study through one book. Open {{path:Library|Series}}.</p>
<ul><li>Start a series with a name, the dates it runs and an optional description.</li>
<li>Add sermons from your library, or plan sermons you have not written yet; move them up and down to set the order.</li>
<li>A planned sermon can later become a real sermon in the library.</li></ul>
<p>Series names also appear on sermon cards and can be used in the library’s filters ({{go:sermons|Managing Sermons}}).</p>`,
  },
  {
    id: 'calendar', title: 'Calendar', sub: 'Preaching events, visits and what is coming up',
    html: `<p>The Calendar ({{path:Calendar}}) shows a month of preaching events and visits.</p>
<ul><li><b>Add Event</b> opens the event window: choose the date, the church, the sermon, event types and hymns. An event can run for several days.</li>
<li>On the <b>🏠 Visit details</b> tab you record a Pastoral/Elder Visit instead: who, when and why. Only Who and Date are needed.</li>
<li>Tap an event on the calendar to edit or delete it.</li>
<li><b>📋 Show as</b> offers the Upcoming list (every event from today on, to read or print) and the Period Image (a picture of a week or a month to share).</li>
<li><b>⬇ Import Event</b> takes an event someone sent you.</li></ul>
<p>Settings › Appearance lets you choose the calendar type (preaching only, or the full church calendar with church events) and a Full Calendar layout. See also {{go:churchadmin|Church Admin &amp; church events}}.</p>`,
  },
  {
    id: 'churchadmin', title: 'Church Admin & church events', sub: 'Members, visits, the visitation report and church events',
    html: `<p>Church Admin ({{path:Church Admin}}) is for running your local church, on computers only. Nothing about members ever leaves this computer: members are not synced, not backed up to the cloud and not shared.</p>
<ul><li><b>Members:</b> the directory of members and households, with their birthdays on the calendar, care notes and visits. A Members PIN can lock it.</li>
<li><b>Visitation Report:</b> the Elder’s report of visits for a period, to print or download as a spreadsheet.</li>
<li><b>Schedule Visit:</b> plan a Pastoral/Elder Visit.</li>
<li><b>Church Events:</b> services, meetings and other church life, shown on the Church Admin page and, when you choose the full church calendar, on the Calendar.</li>
<li><b>Period Image:</b> a picture of the church calendar for a week or month, to share with the church.</li></ul>`,
  },
  {
    id: 'tracking', title: 'Tracking Preaching', sub: 'Where and when each sermon was preached',
    html: `<p>Each preaching event on the calendar that names a sermon adds to that sermon’s history. The sermon window shows it: every date and church, so you can see at a glance whether you have preached it at a church before.</p>
<ul><li>The sermon card shows when it was last preached.</li>
<li>The Churches window lists, for each church, the sermons preached there ({{go:churches|Managing Churches}}).</li>
<li>The Sermon Reports show which Bible books you have preached from ({{go:reports|Sermon Reports}}).</li></ul>`,
  },
  {
    id: 'churches', title: 'Managing Churches', sub: 'The churches you preach at',
    html: `<p>Open {{path:Sermons|Churches}}. Each church has a name, a town, a contact person and a phone number.</p>
<ul><li>Add a church with its name and town, then tap <b>Add</b>.</li>
<li>Search by name or town in the box at the top.</li>
<li>Open a church to see its contact and the history of sermons preached there.</li></ul>
<p>Churches are chosen in the event window when you add a preaching event ({{go:calendar|Calendar}}).</p>`,
  },
  {
    id: 'reports', title: 'Sermon Reports', sub: 'Seeing your preaching as a whole',
    html: `<p>Open {{path:Sermons|Sermon Reports}} (on a computer).</p>
<ul><li><b>Bible Heatmap:</b> which books of the Bible you have preached from, and how often.</li>
<li><b>Missing-Link Report:</b> sermons with no link to their file, so you can find and link them.</li>
<li><b>Similar Sermons:</b> look-alike titles and manuscripts, with a match percentage.</li></ul>
<p>Each report can be printed.</p>`,
  },
  {
    id: 'settings', title: 'Settings Guide', sub: 'What each section of Settings does',
    html: `<p>Open {{path:Settings}}. Choose a section on the left; its parts open on the right.</p>
<ul><li><b>Appearance:</b> text size, colours and font, the date format, page tips (the 💡 Help button), the setup wizard, the calendar type and layout, full screen.</li>
<li><b>Language:</b> the app language, dictation and spell check languages, and language updates.</li>
<li><b>Reminders:</b> the weekly event confirmation and the backup reminder.</li>
<li><b>Auto Loader:</b> find your sermon files in a folder and bring them into the library.</li>
<li><b>Writing Studio:</b> where your writing is kept, export and load written sermons, fill from Word files, voice dictation.</li>
<li><b>Backup:</b> back up, export and import ({{go:backup|Backup and Restore}}).</li>
<li><b>Members:</b> the local church and the Members PIN.</li>
<li><b>Support:</b> how to reach us, and where problem reports are sent.</li>
<li><b>Advanced:</b> reset settings, delete all members, delete all records.</li></ul>`,
  },
  {
    id: 'backup', title: 'Backup and Restore', sub: 'Keeping a safe copy of your library',
    html: `<p>Your library lives in this app on this computer. Keep a copy somewhere safe: {{path:Settings|Backup|Back up, export &amp; import}}.</p>
<ul><li><b>⬇ Backup (JSON)</b> saves everything in one file: sermons, churches, events, series, topics, stories and your written manuscripts.</li>
<li><b>⬇ Export spreadsheets</b> saves the library as sheets to open in a spreadsheet program.</li>
<li><b>⬆ Import</b> reads a backup or the sheets back in. Import only adds: it never deletes or overwrites anything.</li></ul>
<p>A reminder tells you when it is time for a new backup. With an account, the cloud backup also keeps copies for you ({{go:cloud|Account, Sync &amp; Cloud Backup}}).</p>`,
  },
  {
    id: 'cloud', title: 'Account, Sync & Cloud Backup', sub: 'Using the app on a computer and a phone',
    html: `<p>An account is optional. Open {{path:Profile}} and sign in with your e-mail address: we send a 6-digit code, so there is no password.</p>
<ul><li><b>Sync:</b> a computer and a phone signed in to the same account share the library; each change travels to the other device.</li>
<li><b>Cloud backup:</b> after changes the library is backed up to your account; you can restore an earlier copy from the Profile window.</li>
<li>Members, the Members PIN, church events, Bible notes, your settings and this profile are never synced or backed up.</li></ul>`,
  },
  {
    id: 'trouble', title: 'Troubleshooting', sub: 'When something does not work',
    html: `<ul><li><b>Something was not saved:</b> the app always says so. Storage may be full; make a backup ({{go:backup|Backup and Restore}}) and free some space.</li>
<li><b>Dictation does not start:</b> allow the microphone when the browser asks, and check the dictation language in Settings › Language.</li>
<li><b>The Bible text does not load:</b> the Bible panel needs the internet for translations you have not saved.</li>
<li><b>Text too small or too large:</b> Settings › Appearance › Text, colours &amp; font.</li>
<li><b>Still stuck?</b> Use <b>✉️ Report a problem</b> at the top of this window: it starts an e-mail in your own e-mail program with the details we need. Nothing is sent until you send it.</li></ul>`,
  },
  {
    id: 'security', title: 'Security', sub: 'Why the app runs a small local server',
    html: `<p>Velquora shows itself in a browser window served from a small server on this computer (the address 127.0.0.1). This is because the browser allows the microphone for dictation only to pages served this way.</p>
<ul><li>The server listens only on this computer; it never reaches the internet and cannot be reached from other computers.</li>
<li>It stops when the app window closes.</li>
<li>Your library, manuscripts and members stay in this app on this computer unless you back them up, sync them or send them.</li></ul>`,
  },
  {
    id: 'about', title: 'About', sub: 'Version and release notes',
    html: `<p><b>Velquora</b> version {{version}}.</p>
<p>Help last updated: {{updated}}.</p>
<h4>Release notes</h4>
{{notes}}`,
  },
];

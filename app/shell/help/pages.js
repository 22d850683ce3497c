// The pages and windows of the shell and the library's first areas as the Help &
// Tips panel knows them, with their guides. Selectors point at the real controls;
// a step's `n` says where its control appears when it is not on screen yet.
import { addHelpPage, addPageGuides, addExtraGuides, addHelpWindow } from '../help-lists.js';

addHelpPage('home', { name: 'Calendar', route: ['Calendar'], btn: 'nav-home' });
addHelpPage('sermons', { name: 'Sermons', route: ['Sermons', 'Sermon Library'], btn: 'nav-sermons' });
addHelpPage('studio', { name: 'Sermon Writing Studio', route: ['Writing Studio'], btn: 'nav-studio' });
addHelpPage('churches', { name: 'Churches', route: ['Sermons', 'Churches'], btn: 'nav-churches' });
addHelpPage('settings', { name: 'Settings', route: ['Settings'], btn: 'nav-settings' });
addHelpPage('admin', { name: 'Church Admin', route: ['Church Admin'], btn: 'navg-admin' });
addHelpPage('profile', { name: 'Profile', route: ['Profile'], btn: 'nav-profile' });

addHelpWindow('event-kind', { id: 'evChooseDlg', page: 'home' });
addHelpWindow('church-event-form', { id: 'ceDlg', page: 'home' });
addHelpWindow('churches', { id: 'churchesDlg', page: 'churches' });
addHelpWindow('settings', { id: 'settingsDlg', page: 'settings', close: 'setClose' });
addHelpWindow('profile', { id: 'profileDlg', page: 'profile' });

const CARD = (base) => `#view-admin .adm-card[data-base="${base}"]`;

addPageGuides('home', [
  {
    id: 'h-event', i: '📅', t: 'Add a preaching event', d: 'Put a sermon at a church on a date in your calendar.', k: 'preach event calendar date church schedule booking appointment',
    steps: [
      { sel: '#calAdd', t: 'Tap **Add Event**.' },
      { sel: '#evChurch', t: 'Choose the **church**: type a few letters and pick it.', n: 'The event window opens after Add Event (on the full church calendar, choose Preaching event first).' },
      { sel: '#evSermon', t: 'Choose the **sermon** you will preach (optional).' },
      { sel: '#evSave', t: 'Tap **Save Event**.' },
    ],
  },
  {
    id: 'h-visit', i: '🏠', t: 'Add a Pastoral/Elder Visit', d: 'Record a visit: who, when and why.', k: 'visit visitation pastoral elder home member call',
    steps: [
      { sel: '#calAdd', t: 'Tap **Add Event**.' },
      { sel: '#evT_visit', t: 'Under **Event type**, tick **🏠 Pastoral/Elder Visit**.', n: 'The event window opens after Add Event (on the full church calendar, choose Preaching event first).' },
      { sel: '#evWho', t: 'Type **who** you visited.' },
      { sel: '#evSave', t: 'Tap **Save Event**.' },
    ],
  },
  {
    id: 'h-upcoming', i: '📋', t: 'See what is coming up', d: 'A list of every event from today on, to read or print.', k: 'upcoming next list agenda print plan schedule',
    steps: [
      { sel: '#calNext', t: 'Tap **›** to look at the next month.' },
      { sel: '#upList', t: '**Upcoming Events** beside the calendar shows what comes next. Tap one to open it.', n: 'On a narrow screen, tap Show calendar to switch between the calendar and the list.' },
    ],
  },
]);

addPageGuides('sermons', [
  {
    id: 's-new', i: '➕', t: 'Add a new sermon', d: 'Start a sermon record with its title and scripture.', k: 'create sermon add record message',
    steps: [
      { sel: '#newSermon', t: 'Tap **+ New sermon**.' },
      { sel: '#svTitle', t: 'Type the sermon’s **title**.' },
      { sel: '#svScr', t: 'Type the **scripture**, for example John 3:16.' },
      { sel: '#svClose', t: 'Tap **Close**: the sermon is saved.' },
    ],
  },
  {
    id: 's-search', i: '🔎', t: 'Search your library', d: 'Find sermons by title, scripture, topic, series or church.', k: 'find search look filter scripture verse',
    steps: [
      { sel: '#sSearch', t: 'Type a word or a scripture, for example **Romans 8**.' },
      { sel: '#sermonList .s-title', t: 'The list shows what matches. Tap a sermon’s **title** to open it.' },
    ],
  },
  {
    id: 's-open', i: '📂', t: 'Browse and open a sermon', d: 'Scroll the list and open a sermon to read or change it.', k: 'open browse list edit view sermon',
    steps: [
      { sel: '#sermonList .s-more', t: 'Tap **Details** to see a sermon’s scripture and notes.' },
      { sel: '#sermonList .s-title', t: 'Tap the sermon’s **title** to open the full sermon.' },
      { sel: '#svClose', t: 'Make your changes, then tap **Close**.', n: 'The sermon window opens from the title.' },
    ],
  },
]);

addPageGuides('studio', [
  {
    id: 'st-open', i: '📝', t: 'Open or start a sermon', d: 'Choose the sermon to write, or start a new one.', k: 'write open start choose manuscript',
    steps: [
      { sel: '#stu-pick', t: 'Type the **sermon’s title** and pick it, or press Next to start a new one.' },
      { sel: '#stu-new', t: 'Or tap **+ New sermon** to start a new one.' },
    ],
  },
  {
    id: 'st-write', i: '✍️', t: 'Write the manuscript', d: 'Write the sermon’s full text; it saves by itself.', k: 'write manuscript text type editor draft',
    steps: [
      { sel: '#stu-pick', t: 'Choose a **sermon** first.', n: 'Skip this when a sermon is already open.' },
      { sel: '#stu-tab-ms', t: 'Tap the **Manuscript** tab.', n: 'The tabs show once a sermon is open.' },
      { sel: '#stu-ms', t: 'Write here. It is **saved two seconds** after you stop typing.' },
    ],
  },
  {
    id: 'st-bible', i: '📖', t: 'Read the Bible beside your manuscript', d: 'Open the Bible panel and look up a passage.', k: 'bible verse passage read scripture panel translation',
    steps: [
      { sel: '#stu-pick', t: 'Open a **sermon**: type its title and pick it (press Next when one is open).' },
      { sel: '#bb-btn', t: 'Tap the **Bible** button.', n: 'The Bible button shows once a sermon is open.' },
      { sel: '#bb-q', t: 'Type a passage, for example **John 3**.' },
      { sel: '#bb-go', t: 'Tap **Go**.' },
    ],
  },
]);

addPageGuides('churches', [
  {
    id: 'c-add', i: '⛪', t: 'Add a church', d: 'Add a church you preach at, with its town.', k: 'church add congregation new place',
    steps: [
      { sel: '#chName', t: 'Type the **church name**.' },
      { sel: '#chTown', t: 'Type the **town** (optional).' },
      { sel: '.ch-add button[type="submit"]', t: 'Tap **Add church**.' },
    ],
  },
  {
    id: 'c-find', i: '🔎', t: 'Find a church', d: 'Search your churches by name or town.', k: 'find search church town',
    steps: [
      { sel: '#chSearch', t: 'Type part of the **name or town**.' },
      { sel: '#chList .ch-row', t: 'Tap the **church** you want.' },
    ],
  },
  {
    id: 'c-history', i: '📜', t: 'See a church’s history and contact', d: 'What you preached there and who to call.', k: 'history contact phone church preached',
    steps: [
      { sel: '#chToggle', t: 'Tap **Show all** (or search above).' },
      { sel: '#chList .ch-row', t: 'Tap a **church**.' },
      { sel: '#chContact', t: 'Here are the **contact** and phone; the sermons preached there are listed below.', n: 'The church’s page opens when you tap it.' },
    ],
  },
]);

addPageGuides('settings', [
  {
    id: 'x-backup', i: '💾', t: 'Back up your library', d: 'Save a copy of everything to a file.', k: 'backup back up save copy export safe file json',
    steps: [{ sel: '#bkJson', t: 'Tap **⬇ Backup (JSON)** and keep the file somewhere safe.', sec: 5 }],
  },
  {
    id: 'x-look', i: '🎨', t: 'Change text size or colours', d: 'Make the text larger or choose other colours.', k: 'text size bigger larger font colour color theme dark light contrast',
    steps: [
      { sel: '#fsUp', t: 'Tap **A+** for larger text (A− for smaller).', sec: 0 },
      { sel: '#themeChoices [data-theme-choice="light"]', t: 'Choose the **colours** you like.', sec: 0 },
    ],
  },
  {
    id: 'x-restore', i: '⬆', t: 'Restore or import data', d: 'Bring a backup or spreadsheets back in.', k: 'restore import load backup file recover',
    steps: [{ sel: '#bkImport', t: 'Tap **⬆ Import** and choose the file. Import only adds, never deletes.', sec: 5 }],
  },
]);

addPageGuides('admin', [
  {
    id: 'a-event', i: '🎉', t: 'Add a church event', d: 'Put a youth night, meeting or service on the church calendar.', k: 'church event meeting youth program calendar',
    steps: [
      { sel: CARD('nav-churchevents'), t: 'Tap **Church Calendar**.' },
      { sel: '#calAdd', t: 'Tap **Add Event**.' },
      { sel: '#evChooseCh', t: 'Choose **Church event**.' },
      { sel: '#ceTitle', t: 'Type the **event name**.' },
      { sel: '#ceDlg .ce-btns .btn.pri', t: 'Tap **Save**.' },
    ],
  },
  {
    id: 'a-picture', i: '🖼️', t: 'Make a picture of the church calendar', d: 'A picture of a week or month of church events to share.', k: 'picture image share calendar png week month period',
    steps: [
      { sel: CARD('nav-churchevents'), t: 'Tap **Church Calendar**.' },
      { sel: '#calShowAs', t: 'Tap **📋 Show as**.' },
      { sel: '#calShowPi', t: 'Choose **Period Image**.' },
      { sel: '#piDownload', t: 'Tap **Download** to save the picture.' },
    ],
  },
  {
    id: 'a-report', i: '🏠', t: 'Make the Elder’s Visitation Report', d: 'The report of visits for the board.', k: 'visitation report elder visits board',
    steps: [
      { sel: CARD('nav-visitreport'), t: 'Tap **Visitation Reports**.' },
      { sel: '#vrElder', t: 'Choose the **elder**.' },
      { sel: '#vrPrint', t: 'Tap **Print**.' },
    ],
  },
]);

addPageGuides('profile', [
  {
    id: 'p-signin', i: '👤', t: 'Sign in to your account', d: 'Sign in with your e-mail and a 6-digit code.', k: 'sign in log in login account email code',
    steps: [
      { sel: '.pf-item[data-card="account"]', t: 'Tap **Account**.' },
      { sel: '#pfEmail', t: 'Type your **e-mail address**.' },
      { sel: '#pf-account button.pri', t: 'Tap **Send code**, then type the code from the e-mail.' },
    ],
  },
  {
    id: 'p-cloud', i: '☁️', t: 'Turn on automatic cloud backup', d: 'Keep copies of your library in your account.', k: 'cloud backup automatic sync account',
    steps: [
      { sel: '.pf-item[data-card="sync"]', t: 'Tap **Sync & backup**.' },
      { sel: 'label:has(#cbAuto)', t: 'Turn on **automatic cloud backup**.', n: 'Sign in first: the switch works with an account.' },
    ],
  },
]);

addExtraGuides([
  {
    id: 'x-send', i: '📤', page: 'sermons', t: 'Send a sermon by e-mail', d: 'Send a sermon as a PDF or an app file.', k: 'send email mail share pdf',
    steps: [
      { sel: '#sermonList .s-title', t: 'Tap a sermon’s **title** to open it.' },
      { sel: '#svShare', t: 'Tap **📤 Send / Share**.' },
      { sel: '#msGo', t: 'Choose what to send, then tap the **send** button.', n: 'The send window opens after Send / Share.' },
    ],
  },
  {
    id: 'x-import-sermon', i: '⬇', page: 'sermons', t: 'Import a sermon someone sent you', d: 'Add a sermon file from another pastor to your library.', k: 'import receive file sermon received',
    steps: [
      { sel: '#importSermon', t: 'Tap **⬇ Import Sermon**.' },
      { sel: '#msImp', t: 'Tap **📂 Choose file…**, pick the file you were sent, then tap **Import**.', n: 'The import window opens after Import Sermon.' },
    ],
  },
  {
    id: 'x-import-event', i: '⬇', page: 'home', t: 'Import an event someone sent you', d: 'Add an event file to your calendar.', k: 'import receive event file received',
    steps: [
      { sel: '#calImport', t: 'Tap **⬇ Import Event**.' },
      { sel: '#msImp', t: 'Tap **📂 Choose file…**, pick the file you were sent, then tap **Import**.', n: 'The import window opens after Import Event.' },
    ],
  },
  {
    id: 'x-edit-event', i: '✏️', page: 'home', t: 'Edit or delete an event or visit', d: 'Change or remove something on the calendar.', k: 'edit change delete remove event visit move',
    steps: [
      { sel: '#calGrid .chip[data-ev]', t: 'Tap the **event** on the calendar.', n: 'Go to the month of the event first.' },
      { sel: '#evpEdit', t: 'Tap **Edit** to change it, or **Delete** to remove it.', n: 'The event opens when you tap it on the calendar.' },
      { sel: '#evSave', t: 'Make your changes and tap **Save Event**.' },
    ],
  },
  {
    id: 'x-bigcal', i: '🗓', page: 'settings', t: 'Make the calendar bigger', d: 'Give the calendar the whole width.', k: 'calendar bigger larger full wide layout',
    steps: [{ sel: '#fullCalBtn', t: 'Tap **Full Calendar**.', sec: 0 }],
  },
  {
    id: 'x-full', i: '⛶', page: 'settings', t: 'Use the app full screen', d: 'Fill the whole screen with the app.', k: 'full screen fullscreen bigger window',
    steps: [{ sel: '#fsBtn', t: 'Tap **Full screen**. Press Esc to leave it.', sec: 0 }],
  },
  {
    id: 'x-tips', i: '💡', page: 'settings', t: 'Turn Help & Tips on or off', d: 'Show or hide the 💡 Help button and page tips.', k: 'tips help hide show turn off on',
    steps: [{ sel: '#set-app-tips .switch', t: 'Switch **page tips** on or off.', sec: 0 }],
  },
  {
    id: 'x-members', i: '👥', page: 'admin', t: 'Open the Members directory', d: 'See and edit your church members.', k: 'members directory people member list',
    steps: [{ sel: CARD('nav-members'), t: 'Tap **Members**.' }],
  },
  {
    id: 'x-visit-print', i: '🖨', page: 'admin', t: 'Print or download the Visitation Report', d: 'Print the report or save it as a spreadsheet.', k: 'print download excel spreadsheet visitation report',
    steps: [
      { sel: CARD('nav-visitreport'), t: 'Tap **Visitation Reports**.' },
      { sel: '#vrExcel', t: 'Tap **Excel** to download it, or Print to print it.' },
    ],
  },
  {
    id: 'x-comm', i: '📚', page: 'studio', t: 'Read commentary notes beside the Bible', d: 'Show a commentary on the passage you read.', k: 'commentary notes bible study explain',
    steps: [
      { sel: '#stu-pick', t: 'Open a **sermon**: type its title and pick it (press Next when one is open).' },
      { sel: '#bb-btn', t: 'Tap the **Bible** button.', n: 'The Bible button shows once a sermon is open.' },
      { sel: '#bb-comm-btn', t: 'Tap **Commentary**.' },
    ],
  },
  {
    id: 'x-datefmt', i: '📆', page: 'settings', t: 'Change the date format', d: 'Show dates the UK or the US way.', k: 'date format uk us day month',
    steps: [{ sel: '#dateChoices [data-datefmt="uk"]', t: 'Choose **UK**, **US** or Automatic.', sec: 0 }],
  },
  {
    id: 'x-word', i: '📄', page: 'settings', t: 'Import sermons from Word files', d: 'Fill empty manuscripts from the Word files your sermons link to.', k: 'word docx import file manuscript fill',
    steps: [{ sel: '#stu-word-fill', t: 'Tap **📄 Fill empty manuscripts from linked Word files**.', sec: 4 }],
  },
  {
    id: 'x-lang', i: '🌐', page: 'settings', t: 'Change the app language', d: 'Use the app in another language.', k: 'language spanish translate español idioma',
    steps: [{ sel: '#langSel', t: 'Choose the **language**.', sec: 1 }],
  },
]);

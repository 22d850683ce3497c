// studio modules, in document order.
import './core/studio.js'; // the Writing Studio: record, storage, saving, screens and manuscript editor
import './bible/bible.js'; // the Bible panel beside the manuscript, saved Bibles and their settings
import './bible-study/index.js'; // Bible study on the panel: marks, notes, compare, progress, original words
import './dictation/dictate.js'; // voice dictation into the manuscript, its settings
import './spell/spell.js'; // spell check of the manuscript: the built-in English list or the browser's
import './word/word.js'; // Word files: export, import into a manuscript, the sermon window's import, filling from Settings
import './bible-mode/index.js'; // Bible studies: the studies window, the editor, Bible Mode, their file

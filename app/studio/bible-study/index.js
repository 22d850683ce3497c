// Bible study and word study on the Bible panel, in document order after it.
import './study.js'; // marks, notes, compare, reading progress, the notes list (BibleStudy)
import './words.js'; // original words and Strong's entries (WordStudy)
import './guides.js'; // its Help & Tips guides

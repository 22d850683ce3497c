// Interface languages: the translator on the page, then the language settings.
import './translator.js';
import './languages.js';

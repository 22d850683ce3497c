// The Setup wizard: setupWizard, its automatic first opening and Settings › Appearance › Setup wizard.
import './wizard.js';

// Reports: the registry, the report window and the "reports" view, then each report.
import './reports.js';
import './heatmap.js';   // Bible Heatmap ("bible")
import './missing.js';   // Missing-Link Report, also from Settings › Auto Loader
import './similar.js';   // Similar Sermons, also from Settings › Auto Loader
import './reports-help.js'; // the page and its guides for the Help & Tips panel

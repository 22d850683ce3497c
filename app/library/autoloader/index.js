// The Auto Loader: Settings › Auto Loader, the welcome window, the sermon window's "📁".
import './autoloader.js';

// The Period Image: periodImage, its window, PNG, share link and link viewer.
import './period-image.js';

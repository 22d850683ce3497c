// The phone flag, computed once before anything else draws; on a phone the root
// element carries the class "phone-device" (style sheets and modules hide
// computer-only tools by it).
import { detectPhone } from './util.js';

function mediaMatches(q) {
  try {
    return window.matchMedia(q).matches;
  } catch {
    return false;
  }
}

export const PHONE = detectPhone({
  ua: navigator.userAgent,
  platform: navigator.platform,
  touchPoints: navigator.maxTouchPoints || 0,
  coarse: mediaMatches('(pointer:coarse) and (hover:none)'),
  search: location.search,
});

if (PHONE) document.documentElement.classList.add('phone-device');

export const isPhoneDevice = () => PHONE;
window.isPhoneDevice = isPhoneDevice;

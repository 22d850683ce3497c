// Page-wide backend client: QVXBackend.base() and QVXBackend.call(path, options).
import { functionsBase, callBackend } from './backend-core.js';

function override() {
  if (typeof window.QVX_FUNCTIONS_BASE === 'string') return window.QVX_FUNCTIONS_BASE;
  try {
    return localStorage.getItem('QVX_FUNCTIONS_BASE') || undefined;
  } catch {
    return undefined;
  }
}

window.QVXBackend = {
  base: () => functionsBase(override()),
  call: (path, options) => callBackend(window.fetch.bind(window), functionsBase(override()), path, options),
};

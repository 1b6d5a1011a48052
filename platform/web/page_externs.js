/**
 * @fileoverview The names the page (index.html, which the closure compiler never sees)
 * and the program's own script share: the compiler keeps them as they are, rather than
 * renaming them in the program's script alone.
 * @externs
 */

// Set by the page on Module and read by the runtime.
/** @type {?} */ Object.prototype.noImageDecoding;
/** @type {?} */ Object.prototype.noAudioDecoding;
// The page's hooks the program calls: the first frame drawn, the menu opened or closed.
/** @type {?} */ Object.prototype.onFirstFrame;
/** @type {?} */ Object.prototype.onMenu;
// The page's sounds (Module.piecesAudio): decoded clips, plays waiting for their clip, the
// AudioContext, and the call that plays a clip.
/** @type {?} */ Object.prototype.piecesAudio;
/** @type {?} */ Object.prototype.buffers;
/** @type {?} */ Object.prototype.pending;
/** @type {?} */ Object.prototype.context;
/** @type {?} */ Object.prototype.start;
// The shader programs the page built for the renderer to take over (Module.piecesPrograms):
// each with its two sources.
/** @type {?} */ Object.prototype.piecesPrograms;
/** @type {?} */ Object.prototype.vertex;
/** @type {?} */ Object.prototype.fragment;
/** @type {?} */ Object.prototype.program;
// The count of vibrations asked for, which the browser tests read.
/** @type {?} */ Object.prototype.hapticPulses;
// The safe area's insets in canvas pixels, kept by the page on window.
/** @type {?} */ Object.prototype.piecesSafeInsets;

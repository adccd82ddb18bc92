#pragma once

// Gives back everything drawing keeps only to go faster, all of it built again when next drawn: the kit's
// rendered images and symbol outlines, the toolkit's pixmap cache, and the font engines of this thread with
// their glyph caches, shaping tables and mapped font files. The font database (the list of installed fonts)
// stays. Meant for when nothing of the application is on screen; anything still drawn afterwards simply
// builds what it needs again. Main thread only.
void releaseDrawingCaches();

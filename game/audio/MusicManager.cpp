#include "game/audio/MusicManager.h"

// The music manager only carries the scene's music clips and volume; no game code starts music.

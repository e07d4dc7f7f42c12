// Where and under which keys the main window remembers itself from one run to the next.
#pragma once

namespace SettingsKeys {

// The store: the platform's native settings of this organisation and application, user scope.
constexpr const char *organisation = "tarnwick";
constexpr const char *application = "Trivorn";

constexpr const char *geometry = "geometry";        // saveGeometry of the window
constexpr const char *windowState = "windowState";  // saveState(0): the docks' arrangement
constexpr const char *zoom = "zoom";                // the zoom slider's value; 0 counts as absent
constexpr const char *baseDir = "baseDir";          // the folder being browsed
constexpr const char *fileName = "fileName";        // the chosen file, a bare name inside baseDir

// The window's own choices beyond the keys above.
constexpr const char *allSoundFiles = "allSoundFiles"; // View > All sound files: list every readable kind
constexpr const char *recentFiles = "recentFiles";     // File > Recent: absolute paths, newest first

} // namespace SettingsKeys

// The graph's choices from the View menu, beside the keys above and named apart from them.
namespace SettingsKeys {

constexpr const char *axes = "view/axes";            // bool: the cube, axes, ticks and names
constexpr const char *pointSize = "view/pointSize";  // int, 1 to 4 pixels
constexpr const char *colourBy = "view/colourBy";    // "count" or "logarithm"
constexpr const char *depthCue = "view/depthCue";    // bool: fog towards the back
constexpr const char *legend = "view/legend";        // bool: the colour legend; absent counts as on

constexpr const char *colourByCount = "count";
constexpr const char *colourByLogarithm = "logarithm";

} // namespace SettingsKeys

// The part of the sound counted and the room the graph gets (PartChooser), named apart as well.
namespace SettingsKeys {

constexpr const char *channel = "part/channel";       // "all", "mid", "side" or a channel from 1
constexpr const char *delay = "part/delay";           // int, 1 to 100000 samples
constexpr const char *timeStrip = "view/timeStrip";   // bool: the time strip shown (absent: shown)
constexpr const char *graphOnly = "view/graphOnly";   // bool: the top docks hidden
constexpr const char *fullScreen = "view/fullScreen"; // bool

} // namespace SettingsKeys

// Playback in step with the picture (Transport), named apart as well.
namespace SettingsKeys {

constexpr const char *loop = "play/loop";        // bool: the selection repeats
constexpr const char *trailMs = "view/trailMs";  // int: the trail's length in ms, 0 off (absent: 100)

} // namespace SettingsKeys

// Listening to a live input (Listening), named apart as well.
namespace SettingsKeys {

constexpr const char *inputDevice = "listen/device";          // the ALSA capture device; empty: the default
constexpr const char *recordingsFolder = "listen/folder";     // where Record writes
constexpr const char *listenWindow = "listen/windowSeconds";  // int: W, 1 to 60 (absent: 5)
constexpr const char *recordingFormat = "listen/format";      // "wav24" (absent), "wav16", "wavf32", "aiff24", "caff32"

} // namespace SettingsKeys

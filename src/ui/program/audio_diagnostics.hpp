#pragma once

namespace tsvo::ui {

// The sound library prints its configuration complaints straight to stderr
// (nine lines at every start on a machine without a sound card). Sends them
// to the application log at debug level instead, under "audio", and quiets
// the 3D sound library's own error lines. Does nothing for a library that
// is not installed. Call before the media back end starts; safe to call
// more than once.
void route_sound_library_messages();

// Looks for audio outputs and says once in the application log when there
// is none (media then plays without sound).
void log_missing_audio_output();

} // namespace tsvo::ui

#include "ui/program/audio_diagnostics.hpp"

#include <cstdarg>
#include <cstdio>

#include <dlfcn.h>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QtGlobal>

#include "utilities/logging/logger.hpp"

namespace tsvo::ui {

namespace {

const logging::Logger& audio_log()
{
    static const logging::Logger log = logging::logger("audio");
    return log;
}

// The shape of the sound library's error hook: where the complaint was
// raised, its error code and a printf-style message.
using SoundErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                                   ...);
using SetSoundErrorHandler = int (*)(SoundErrorHandler handler);

void log_sound_message(const char* file, int line, const char* function, int error, const char* format, ...)
{
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format != nullptr ? format : "", arguments);
    va_end(arguments);
    audio_log().debug(QStringLiteral("%1:%2 (%3) %4%5")
                          .arg(QString::fromLocal8Bit(file != nullptr ? file : "?"))
                          .arg(line)
                          .arg(QString::fromLocal8Bit(function != nullptr ? function : "?"),
                               QString::fromLocal8Bit(message),
                               error != 0 ? QStringLiteral(" [error %1]").arg(error) : QString()));
}

} // namespace

void route_sound_library_messages()
{
    // The 3D sound library some media plug-ins load prints its own errors
    // unless told not to; a level set by the operator is kept.
    if (qEnvironmentVariableIsEmpty("ALSOFT_LOGLEVEL")) {
        qputenv("ALSOFT_LOGLEVEL", "0");
    }
    // Loaded here so the hook is in place before the media back end loads
    // the same library; the handle stays open for the program's life.
    void* library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return;
    }
    const auto set_handler = reinterpret_cast<SetSoundErrorHandler>(::dlsym(library, "snd_lib_error_set_handler"));
    if (set_handler != nullptr) {
        set_handler(&log_sound_message);
    }
}

void log_missing_audio_output()
{
    if (QMediaDevices::audioOutputs().isEmpty()) {
        audio_log().info(QStringLiteral("No audio output was found; video and audio previews play without sound."));
    }
}

} // namespace tsvo::ui

#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

// Small media files made on the spot for the preview tests.
namespace tsvo::testing {

inline QString qpath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Left half one colour, right half another.
inline QImage split_image(int width, int height, const QColor& left, const QColor& right)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(left);
    QPainter painter(&image);
    painter.fillRect(width / 2, 0, width - width / 2, height, right);
    return image;
}

inline bool write_pdf(const QString& path, int pages, const QString& heading)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    if (!painter.isActive()) {
        return false;
    }
    for (int page = 0; page < pages; ++page) {
        if (page > 0) {
            writer.newPage();
        }
        QFont font = painter.font();
        font.setPointSize(22);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(50, 60, 500, 40), Qt::AlignLeft, heading);
        font.setPointSize(11);
        font.setBold(false);
        painter.setFont(font);
        for (int line = 0; line < 24; ++line) {
            painter.drawText(QRect(50, 130 + line * 22, 500, 20), Qt::AlignLeft,
                             QStringLiteral("Page %1  \u2022  Shot %2A  \u2022  Take %3  \u2022  Camera A  \u2022  Circled")
                                 .arg(page + 1)
                                 .arg(100 + line)
                                 .arg(line % 4 + 1));
        }
        painter.fillRect(QRect(50, 700, 490, 6), QColor(13, 131, 216));
    }
    return true;
}

// A mono 16-bit PCM WAVE file holding a sine tone.
inline QByteArray wav_bytes(int sample_rate = 8000, double seconds = 0.5, double frequency = 440.0)
{
    const auto samples = static_cast<std::uint32_t>(sample_rate * seconds);
    const std::uint32_t data_size = samples * 2;
    QByteArray bytes;
    auto put16 = [&bytes](std::uint16_t value) {
        bytes.append(static_cast<char>(value & 0xFF));
        bytes.append(static_cast<char>(value >> 8));
    };
    auto put32 = [&](std::uint32_t value) {
        put16(static_cast<std::uint16_t>(value & 0xFFFF));
        put16(static_cast<std::uint16_t>(value >> 16));
    };
    bytes.append("RIFF");
    put32(36 + data_size);
    bytes.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(static_cast<std::uint32_t>(sample_rate));
    put32(static_cast<std::uint32_t>(sample_rate * 2));
    put16(2);
    put16(16);
    bytes.append("data");
    put32(data_size);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double value = std::sin(2 * std::numbers::pi * frequency * i / sample_rate) * 12000;
        put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
    }
    return bytes;
}

inline bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file of the given size with nothing written in it (sparse on most file systems).
inline bool write_sparse(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

} // namespace tsvo::testing

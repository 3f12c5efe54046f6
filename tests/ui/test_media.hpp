/*
 * Makes small PDF, WAVE, AVI and picture data in code, so that tests need no media files on disk
 * beforehand. The byte builders assemble their containers by hand in little-endian order and
 * return a QByteArray, which write_bytes can then store. The functions that write to a path report
 * failure through their bool result, and nothing is shared between calls.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <numbers>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

// Small media files made on the spot for the preview tests.
namespace tsvo::testing {

inline QString qpath(const std::filesystem::path& path)
{
    // The narrow form of the path has to be UTF-8, because fromStdString decodes it as such.
    return QString::fromStdString(path.string());
}

// Left half one colour, right half another.
inline QImage split_image(int width, int height, const QColor& left, const QColor& right)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(left);
    QPainter painter(&image);
    // The right part takes the odd column: a width of 5 gives 2 columns on the left and 3 on the
    // right.
    painter.fillRect(width / 2, 0, width - width / 2, height, right);
    return image;
}

inline bool write_pdf(const QString& path, int pages, const QString& heading)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch one painter unit is one point, so the rectangles below are in points.
    writer.setResolution(72);
    QPainter painter(&writer);
    // The painter does not become active when the writer cannot open its file, for instance in a
    // folder that does not exist.
    if (!painter.isActive()) {
        return false;
    }
    for (int page = 0; page < pages; ++page) {
        // The writer starts out on its first page, so a new one is asked for only between pages:
        // three pages take two calls.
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
        // The last line starts at 130 + 23 × 22 = 636 and ends at 656, clear of the bar at 700.
        // Shots run from 100 to 123 and takes repeat 1 to 4.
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
    // With the defaults this is 8000 × 0.5 = 4000 samples and 8000 data bytes; a fraction of a
    // sample is dropped.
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
    // The RIFF size leaves out its own first 8 bytes: 36 header bytes follow it, then the data, so
    // the defaults give 8036 in a file of 8044 bytes.
    put32(36 + data_size);
    bytes.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(static_cast<std::uint32_t>(sample_rate));
    // Bytes per second, then bytes per sample frame and bits per sample; all three follow from one
    // channel of 2 bytes.
    put32(static_cast<std::uint32_t>(sample_rate * 2));
    put16(2);
    put16(16);
    bytes.append("data");
    put32(data_size);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double value = std::sin(2 * std::numbers::pi * frequency * i / sample_rate) * 12000;
        // The amplitude of 12000 fits 16 signed bits. Going through int16_t first keeps the bit
        // pattern of negative samples, since converting a negative double straight to an unsigned
        // type is undefined.
        put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
    }
    return bytes;
}

inline bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A Motion-JPEG AVI of `frames` pictures made by `frame(index)`, all of one
// size, at `fps` frames a second: a video every media back end decodes,
// made without any encoder program.
inline QByteArray mjpeg_avi_bytes(int frames, int fps, const std::function<QImage(int)>& frame)
{
    // The number of frames and the rate must both be at least 1: without a frame the size stays
    // invalid, and the rate is a divisor below.
    QList<QByteArray> jpegs;
    QSize size;
    for (int i = 0; i < frames; ++i) {
        const QImage image = frame(i).convertToFormat(QImage::Format_RGB32);
        size = image.size();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 90);
        jpegs.append(jpeg);
    }
    auto le32 = [](std::uint32_t value) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return bytes;
    };
    auto le16 = [](std::uint16_t value) {
        return QByteArray(1, static_cast<char>(value & 0xFF)) + QByteArray(1, static_cast<char>(value >> 8));
    };
    auto chunk = [&](const char* id, const QByteArray& data) {
        QByteArray bytes = QByteArray(id, 4) + le32(static_cast<std::uint32_t>(data.size())) + data;
        // RIFF chunks start on even offsets. The padding byte is not counted in the size field, so
        // a picture of 1001 bytes is stored as 8 + 1001 + 1 = 1010.
        if (data.size() % 2 != 0) {
            bytes.append('\0');
        }
        return bytes;
    };
    auto list = [&](const char* type, const QByteArray& data) { return chunk("LIST", QByteArray(type, 4) + data); };

    std::uint32_t largest = 0;
    for (const QByteArray& jpeg : jpegs) {
        largest = std::max(largest, static_cast<std::uint32_t>(jpeg.size()));
    }
    const auto width = static_cast<std::uint32_t>(size.width());
    const auto height = static_cast<std::uint32_t>(size.height());
    const auto count = static_cast<std::uint32_t>(frames);

    QByteArray avih;
    // The first value is the duration of a frame in microseconds, 40000 at 25 frames a second. The
    // largest picture serves as the buffer size and, times the rate, as the peak data rate.
    for (const std::uint32_t value : {1'000'000U / static_cast<std::uint32_t>(fps), largest * fps, 0U,
                                      0x10U /* has index */, count, 0U, 1U, largest, width, height, 0U, 0U, 0U, 0U}) {
        avih += le32(value);
    }
    QByteArray strh = QByteArray("vidsMJPG", 8) + le32(0) + le16(0) + le16(0) + le32(0) + le32(1) +
                      le32(static_cast<std::uint32_t>(fps)) + le32(0) + le32(count) + le32(largest) +
                      le32(0xFFFFFFFFU) + le32(0) + le16(0) + le16(0) + le16(static_cast<std::uint16_t>(width)) +
                      le16(static_cast<std::uint16_t>(height));
    QByteArray strf = le32(40) + le32(width) + le32(height) + le16(1) + le16(24) + QByteArray("MJPG", 4) +
                      le32(width * height * 3) + le32(0) + le32(0) + le32(0) + le32(0);
    const QByteArray header = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));

    QByteArray movi;
    QByteArray index;
    for (const QByteArray& jpeg : jpegs) {
        // Offsets count from the "movi" tag.
        index += QByteArray("00dc", 4) + le32(0x10 /* key frame */) + le32(static_cast<std::uint32_t>(4 + movi.size())) +
                 le32(static_cast<std::uint32_t>(jpeg.size()));
        movi += chunk("00dc", jpeg);
    }
    const QByteArray body = QByteArray("AVI ", 4) + header + list("movi", movi) + chunk("idx1", index);
    return QByteArray("RIFF", 4) + le32(static_cast<std::uint32_t>(body.size())) + body;
}

// A file of the given size with nothing written in it (sparse on most file systems).
inline bool write_sparse(const QString& path, qint64 size)
{
    QFile file(path);
    // Resizing an empty file extends it, and the new range reads back as zeros.
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

} // namespace tsvo::testing

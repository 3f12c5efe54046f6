/*
 * Swaps the arrow references in a finished sheet for urls of recoloured SVG files.
 * resolve_sheet_images() finds each reference and asks sheet_image_file() for its file, which is
 * written on first use and found again on later calls through the shared temporary folder.
 */
#include "ui/theme/sheet_images.hpp"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include "ui/theme/resource_icons.hpp"

namespace tsvo::ui {

namespace {

QString source_of(const QString& name)
{
    return QStringLiteral("theme/") + name + QStringLiteral(".svg");
}

// Lives until the program ends; its destructor removes the folder.
QTemporaryDir& image_folder()
{
    static QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("tsvo-theme-XXXXXX")));
    return folder;
}

} // namespace

QString sheet_image(const QString& name, const QString& colour)
{
    return QStringLiteral("url(sheet-image:%1/%2)").arg(name, colour);
}

QString sheet_image_file(const QString& name, const QString& colour)
{
    const QString source = source_of(name);
    QFile input(icon_resource(source));
    if (!input.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString fallback = icon_resource(source);
    QTemporaryDir& folder = image_folder();
    if (!folder.isValid()) {
        return fallback;
    }
    QString stem = colour;
    stem.remove(QLatin1Char('#'));
    // The name joins image and colour, as in arrow-down-62686C.svg, so each pair has its own file.
    // Upper-casing lets both spellings of a colour share one.
    const QString target = folder.filePath(name + QLatin1Char('-') + stem.toUpper() + QStringLiteral(".svg"));
    if (QFile::exists(target)) {
        return target;
    }
    QString drawing = QString::fromUtf8(input.readAll());
    drawing.replace(QLatin1String(SHEET_IMAGE_SOURCE_COLOUR), colour, Qt::CaseInsensitive);
    // QSaveFile puts the target in place only on commit, so the exists check above never finds a
    // half-written drawing.
    QSaveFile output(target);
    if (!output.open(QIODevice::WriteOnly) || output.write(drawing.toUtf8()) < 0 || !output.commit()) {
        return fallback;
    }
    return target;
}

QString resolve_sheet_images(const QString& sheet)
{
    static const QRegularExpression reference(QStringLiteral(R"(url\(sheet-image:([a-z0-9-]+)/(#[0-9A-Fa-f]{6})\))"));
    QString result;
    result.reserve(sheet.size());
    qsizetype copied = 0;
    auto matches = reference.globalMatch(sheet);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(sheet).mid(copied, match.capturedStart() - copied);
        const QString file = sheet_image_file(match.captured(1), match.captured(2));
        // An unknown image becomes "none", which keeps the declaration valid. The quotes let the
        // folder path contain spaces.
        result += file.isEmpty() ? QStringLiteral("none") : QStringLiteral("url(\"%1\")").arg(file);
        copied = match.capturedEnd();
    }
    result += QStringView(sheet).mid(copied);
    return result;
}

} // namespace tsvo::ui

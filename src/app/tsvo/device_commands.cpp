/*
 * Lists storage devices, either from this machine or from a saved property list, as JSON records
 * or as one display name per line. Both sources yield the same vector of StorageDevice, so the
 * printing code does not care where the devices came from. No project is opened.
 */
#include <ostream>

#include "command.hpp"
#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "core/record_json.hpp"
#include "record_output.hpp"
#include "services/bounded_file_read.hpp"
#include "services/storage_device_service.hpp"
#include "services/storage_devices/diskutil_devices.hpp"
#include "services/storage_devices/property_list.hpp"

namespace tsvo::cli {

namespace {

// A saved `diskutil list -plist` output is a few kilobytes; far more is
// not one.
constexpr std::size_t saved_list_limit = 16 * 1024 * 1024;

// Reads, parses, converts and sorts a saved list, in that order. The file never reaches the parser
// when it exceeds saved_list_limit, which is 16,777,216 bytes.
std::vector<StorageDevice> devices_from_saved_list(const std::filesystem::path& file)
{
    // An empty result means the file is over the limit, hence the wording of the error.
    const auto document = read_file_within_limit(file, saved_list_limit);
    if (!document) {
        throw FileVexoError(QStringLiteral("%1 is too large to be a saved diskutil list.")
                                .arg(text_from_native_bytes(file.string())));
    }
    std::vector<StorageDevice> devices =
        devices_from_disk_list(parse_property_list(QByteArray::fromStdString(*document)));
    // Sorted here so that the output does not depend on the order of entries in the file.
    sort_devices(devices);
    return devices;
}

} // namespace

Command devices_command()
{
    return Command{
        "devices",
        "List the disks and volumes a recovery scan can read from.",
        {},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("from-plist",
                                                "Read the devices from a saved 'diskutil list -plist' output "
                                                "instead of this machine.",
                                                "FILE"));
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            // The container is touched only in the second branch, so reading a saved list neither
            // builds it nor queries this machine's devices.
            const std::vector<StorageDevice> devices =
                parser.isSet("from-plist")
                    ? devices_from_saved_list(std::filesystem::path(native_bytes(parser.value("from-plist"))))
                    : context.container().storage_devices->list_devices();
            if (parser.isSet("json")) {
                print_records(context.out, records_json(devices), true);
                return EXIT_OK;
            }
            // With no devices the plain form prints nothing and still exits with EXIT_OK.
            for (const auto& device : devices) {
                context.out << display_name(device).toStdString() << "\n";
            }
            return EXIT_OK;
        },
    };
}

} // namespace tsvo::cli

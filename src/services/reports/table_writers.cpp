/*
 * Writes the per-asset JSON and CSV reports row by row, so neither format collects the rows in
 * memory. Both writers put out their opening text, then hand stream_assets a callback that formats
 * and writes one row, and return its count. The JSON writer also reopens the printed payload to
 * append the asset array, so its file is complete only after the closing text is written.
 */
#include "services/reports/table_writers.hpp"

#include "services/operation_checkpoint.hpp"
#include "utilities/json_writer.hpp"

namespace tsvo {

namespace {

constexpr std::int64_t PROGRESS_EVERY_ROWS = 250;

// Writes every asset through `write_row`, with a checkpoint before each and
// progress after every 250th.
std::int64_t stream_assets(const db::ConnectionFactory& connect, const Project& project,
                           const ReportCallbacks& callbacks,
                           const std::function<void(const ReportAssetRow&)>& write_row)
{
    std::int64_t written = 0;
    for_each_report_asset(connect, project, [&](const ReportAssetRow& row) {
        operation_checkpoint(callbacks, REPORT_CANCEL_MESSAGE);
        write_row(row);
        ++written;
        // The callback is optional. With 600 assets it is called at 250 and 500, with no extra
        // call at the end.
        if (callbacks.progress && written % PROGRESS_EVERY_ROWS == 0) {
            callbacks.progress(written, 0, QString::fromStdString(row.relative_path));
        }
    });
    return written;
}

// The payload's text with every real statistic as plain decimal text: the
// JSON library would print large or tiny reals with an exponent. Reals go
// out as marked strings (a NUL cannot occur in the payload's texts) and the
// marks are replaced by the digits after printing.
std::string payload_text(const ReportSummary& summary)
{
    static const std::string mark = "\\u0000real:";
    nlohmann::ordered_json payload = report_payload(summary);
    for (const char* member : {"summary", "statistics"}) {
        for (auto& value : payload[member]) {
            if (value.is_number_float()) {
                value = std::string(1, '\0') + "real:" + statistic_text(value).toStdString();
            }
        }
    }
    std::string text = write_json(payload, JsonWriteOptions{.sort_keys = false, .indent = 2});
    for (auto at = text.find("\"" + mark); at != std::string::npos; at = text.find("\"" + mark, at)) {
        const auto end = text.find('"', at + 1);
        const std::string digits = text.substr(at + 1 + mark.size(), end - at - 1 - mark.size());
        text.replace(at, end - at + 1, digits);
    }
    return text;
}

// An absent value becomes null, which keeps it apart from an empty text; the CSV report writes
// both as an empty field.
nlohmann::json json_of(const std::optional<std::string>& text)
{
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

} // namespace

std::int64_t write_json_report(ReportFile& file, const ReportSummary& summary, const db::ConnectionFactory& connect,
                               const ReportCallbacks& callbacks)
{
    std::string head = payload_text(summary);
    // Open the payload's closing brace to add the streamed member last.
    head.resize(head.size() - 2);  // "\n}"
    head += ",\n  \"assets_detail\": [\n";
    file.write(head);
    bool first = true;
    const std::int64_t written = stream_assets(connect, summary.project, callbacks, [&](const ReportAssetRow& row) {
        // nlohmann::json sorts its keys, unlike the ordered_json used for the payload.
        nlohmann::json object = {
            {"mime_type", json_of(row.mime_type)},       {"modified_ns", row.modified_ns},
            {"present", row.present},                    {"relative_path", row.relative_path},
            {"sha256", json_of(row.content_sha256)},     {"size", row.size},
        };
        // The separator goes before a row, so the last row has no trailing comma and a project
        // without assets still gets a valid empty array.
        file.write(first ? "    " : ",\n    ");
        file.write(write_json(object));
        first = false;
    });
    file.write("\n  ]\n}\n");
    return written;
}

// Inner quotes are doubled: a"b,c becomes "a""b,c". Empty text passes through unquoted.
std::string csv_field(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::int64_t write_csv_report(ReportFile& file, const ReportSummary& summary, const db::ConnectionFactory& connect,
                              const ReportCallbacks& callbacks)
{
    // The records below must append their fields in this column order.
    file.write("report_type,relative_path,size_bytes,modified_ns,mime_type,sha256,present\r\n");
    const std::string type = csv_field(summary.stamp.report_type.toStdString());
    return stream_assets(connect, summary.project, callbacks, [&](const ReportAssetRow& row) {
        std::string record = type;
        record += ',' + csv_field(row.relative_path);
        record += ',' + std::to_string(row.size);
        record += ',' + std::to_string(row.modified_ns);
        record += ',' + csv_field(row.mime_type.value_or(std::string()));
        record += ',' + csv_field(row.content_sha256.value_or(std::string()));
        record += row.present ? ",1\r\n" : ",0\r\n";
        file.write(record);
    });
}

} // namespace tsvo

#include "services/template_service.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QUuid>

#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "core/production/production_types.hpp"
#include "core/text.hpp"
#include "services/bounded_file_read.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/json_writer.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/logging/storage_root.hpp"
#include "utilities/time.hpp"

namespace tsvo {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr qsizetype MAX_NAME_LENGTH = 80;
constexpr char16_t EM_DASH = u'\u2014';
const QString BUILTIN_PREFIX = QStringLiteral("builtin-");
const QString BUILTIN_TIME = QStringLiteral("builtin");

const char* const INVALID_NAME = "Template names may contain letters, numbers, spaces, dots, dashes, and underscores.";
const char* const BUILTIN_REFUSED = "Built-in templates cannot be renamed or deleted.";
const char* const TOO_LARGE = "Template files are limited to 4 MiB.";

const logging::Logger& template_log()
{
    static const logging::Logger log = logging::logger("templates");
    return log;
}

bool is_builtin(const ProjectTemplate& template_record)
{
    return template_record.template_id.startsWith(BUILTIN_PREFIX);
}

bool allowed_name_character(char32_t code_point)
{
    return QChar::isLetterOrNumber(code_point) || code_point == U'_' || code_point == U' ' || code_point == U'.'
           || code_point == EM_DASH || code_point == U'-';
}

// The trimmed name, or UnsafeFileOperationError when it is empty, longer
// than 80 characters or holds a character outside the allowed set.
QString validated_name(const QString& name)
{
    const QString clean = name.trimmed();
    if (clean.isEmpty() || code_point_count(clean) > MAX_NAME_LENGTH) {
        throw UnsafeFileOperationError(INVALID_NAME);
    }
    const auto code_points = clean.toUcs4();
    if (!std::all_of(code_points.begin(), code_points.end(),
                     [](uint code_point) { return allowed_name_character(static_cast<char32_t>(code_point)); })) {
        throw UnsafeFileOperationError(INVALID_NAME);
    }
    return clean;
}

bool allowed_file_name_character(QChar character)
{
    const char16_t unit = character.unicode();
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9')
           || unit == u'.' || unit == u'_' || unit == u'-';
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString from_utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// The departments as a JSON object in map order. Appended straight to the
// object's vector: ordered_json's own insertion looks for the key among
// every earlier one, which made writing a large template quadratic. Two
// names that turn into the same UTF-8 (only possible with unpaired
// surrogates) still end as one key at the first one's place with the last
// one's list.
Json departments_json(const DepartmentMap& departments)
{
    Json result = Json::object();
    auto& object = result.get_ref<Json::object_t&>();
    object.reserve(departments.size());
    std::unordered_map<std::string, std::size_t> positions;
    positions.reserve(departments.size());
    for (const auto& [department, subdepartments] : departments) {
        Json names = Json::array();
        for (const auto& name : subdepartments) {
            names.push_back(utf8(name));
        }
        std::string key = utf8(department);
        const auto [position, added] = positions.try_emplace(key, object.size());
        if (added) {
            object.emplace_back(std::move(key), std::move(names));
        } else {
            std::next(object.begin(), static_cast<std::ptrdiff_t>(position->second))->second = std::move(names);
        }
    }
    return result;
}

Json template_json(const ProjectTemplate& template_record)
{
    Json departments = departments_json(template_record.departments);
    return Json{
        {"created_at", utf8(template_record.created_at)},
        {"departments", std::move(departments)},
        {"format", TEMPLATE_FILE_FORMAT},
        {"format_version", 1},
        {"name", utf8(template_record.name)},
        {"project_type", utf8(template_record.project_type)},
        {"template_id", utf8(template_record.template_id)},
        {"updated_at", utf8(template_record.updated_at)},
    };
}

[[noreturn]] void missing_key(const char* key)
{
    throw std::out_of_range(std::string("Template file has no valid \"") + key + "\" entry");
}

QString text_entry(const Json& data, const char* key)
{
    const auto found = data.find(key);
    if (found == data.end() || !found->is_string()) {
        missing_key(key);
    }
    return from_utf8(found->get<std::string>());
}

// The "departments" object; any other shape counts as a missing entry.
DepartmentMap departments_entry(const Json& data)
{
    const auto found = data.find("departments");
    if (found == data.end() || !found->is_object()) {
        missing_key("departments");
    }
    DepartmentMap departments;
    for (const auto& [department, subdepartments] : found->items()) {
        if (!subdepartments.is_array()) {
            missing_key("departments");
        }
        QStringList names;
        for (const auto& name : subdepartments) {
            if (!name.is_string()) {
                missing_key("departments");
            }
            names.append(from_utf8(name.get<std::string>()));
        }
        departments.insert_or_assign(from_utf8(department), names);
    }
    return departments;
}

// Receives the parser's events and builds exactly the value Json::parse
// would build, in time linear in the text. Json::parse inserts every key
// through ordered_json's own insertion, which compares it with each earlier
// key of its object; here each open object keeps a hash index of its keys
// instead. A repeated key keeps its first position and takes its last
// value, as with Json::parse. Malformed text throws the parser's own
// parse_error.
class LinearJsonBuilder {
public:
    explicit LinearJsonBuilder(Json& root) : root_(root) {}

    bool null()
    {
        place(nullptr);
        return true;
    }

    bool boolean(bool value)
    {
        place(value);
        return true;
    }

    bool number_integer(Json::number_integer_t value)
    {
        place(value);
        return true;
    }

    bool number_unsigned(Json::number_unsigned_t value)
    {
        place(value);
        return true;
    }

    bool number_float(Json::number_float_t value, const Json::string_t& /*text*/)
    {
        place(value);
        return true;
    }

    bool string(Json::string_t& value)
    {
        place(value);
        return true;
    }

    bool binary(Json::binary_t& value)
    {
        place(std::move(value));
        return true;
    }

    bool start_object(std::size_t /*elements*/)
    {
        open_.push_back(Open{place(Json::value_t::object), {}});
        return true;
    }

    bool key(Json::string_t& name)
    {
        Open& object = open_.back();
        auto& members = object.value->get_ref<Json::object_t&>();
        const auto [position, added] = object.keys.try_emplace(name, members.size());
        if (added) {
            members.emplace_back(name, nullptr);
        }
        slot_ = &std::next(members.begin(), static_cast<std::ptrdiff_t>(position->second))->second;
        return true;
    }

    bool end_object()
    {
        open_.pop_back();
        return true;
    }

    bool start_array(std::size_t /*elements*/)
    {
        open_.push_back(Open{place(Json::value_t::array), {}});
        return true;
    }

    bool end_array()
    {
        open_.pop_back();
        return true;
    }

    template <typename Exception>
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error)
    {
        throw error;
    }

private:
    // An object or array still being filled; keys indexes an object's members.
    struct Open {
        Json* value;
        std::unordered_map<std::string, std::size_t> keys;
    };

    // Stores value as the root, the next element of the open array, or the
    // member of the open object named by the last key, and returns where it
    // went. Values already stored never move while they are open: only
    // the innermost open container grows.
    template <typename Value>
    Json* place(Value&& value)
    {
        if (open_.empty()) {
            root_ = Json(std::forward<Value>(value));
            return &root_;
        }
        Json& parent = *open_.back().value;
        if (parent.is_array()) {
            auto& elements = parent.get_ref<Json::array_t&>();
            elements.emplace_back(std::forward<Value>(value));
            return &elements.back();
        }
        *slot_ = Json(std::forward<Value>(value));
        return slot_;
    }

    Json& root_;
    std::vector<Open> open_;
    Json* slot_ = nullptr;
};

// The template file's JSON: at most TEMPLATE_FILE_SIZE_LIMIT bytes are read.
Json parse_template_text(const fs::path& path)
{
    const auto text = read_file_within_limit(path, TEMPLATE_FILE_SIZE_LIMIT);
    if (!text) {
        throw TemplateFileTooLargeError(TOO_LARGE);
    }
    Json data;
    LinearJsonBuilder builder(data);
    Json::sax_parse(*text, &builder);
    return data;
}

// Writes all of text and forces it to stable storage; 0 or the errno of
// the call that failed.
int write_and_sync(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        written += static_cast<std::size_t>(count);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Creates path exclusively (an existing file, link or folder there ends the
// call with OsError EEXIST before anything is written), writes the
// template's JSON and forces it to stable storage. A file left incomplete by
// a failed write is removed again.
void write_exclusive(const fs::path& path, const ProjectTemplate& template_record)
{
    const std::string text = write_json(
        template_json(template_record),
        JsonWriteOptions{.sort_keys = true, .ensure_ascii = false, .indent = 2, .trailing_newline = true});
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        throw OsError::from_errno(error.value(), path.parent_path().string());
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw OsError::from_errno(errno, path.string());
    }
    int error_number = write_and_sync(fd, text);
    if (::close(fd) != 0 && error_number == 0) {
        error_number = errno;
    }
    if (error_number != 0) {
        ::unlink(path.c_str());
        throw OsError::from_errno(error_number, path.string());
    }
}

void remove_file(const fs::path& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw OsError::from_errno(errno, path.string());
    }
}

// "~" expanded, made absolute and resolved through existing symbolic links;
// the parts that do not exist yet are kept as written. A trailing separator
// is dropped, so "out/" names the entry "out".
fs::path resolved_path(const fs::path& path)
{
    fs::path result = fs::absolute(expand_user(path));
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(result, error);
    result = error ? result.lexically_normal() : canonical;
    if (!result.has_filename() && result.has_relative_path()) {
        result = result.parent_path();
    }
    return result;
}

QString new_template_id()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

QString sanitised_template_file_name(const QString& name)
{
    QString stem;
    stem.reserve(name.size());
    bool in_replaced_run = false;
    for (const QChar character : name) {
        if (allowed_file_name_character(character)) {
            stem.append(character);
            in_replaced_run = false;
        } else if (!in_replaced_run) {
            stem.append(u'-');
            in_replaced_run = true;
        }
    }
    qsizetype first = 0;
    qsizetype last = stem.size();
    while (first < last && stem.at(first) == u'-') {
        ++first;
    }
    while (last > first && stem.at(last - 1) == u'-') {
        --last;
    }
    return stem.mid(first, last - first) + QString::fromLatin1(TEMPLATE_FILE_SUFFIX);
}

ProjectTemplate builtin_template(const QString& project_type)
{
    return ProjectTemplate{
        BUILTIN_PREFIX + project_type.toLower().replace(u' ', u'-'),
        project_type + QStringLiteral(" \u2014 Standard"),
        project_type,
        department_map(project_type),
        BUILTIN_TIME,
        BUILTIN_TIME,
    };
}

ProjectTemplate read_template_file(const fs::path& path)
{
    const Json data = parse_template_text(path);
    const auto format = data.is_object() ? data.find("format") : data.end();
    if (!data.is_object() || format == data.end() || !format->is_string()
        || (format->get<std::string>() != TEMPLATE_FILE_FORMAT
            && format->get<std::string>() != LEGACY_TEMPLATE_FILE_FORMAT)) {
        throw std::invalid_argument("Not a Tessivar Production Vexo template");
    }
    ProjectTemplate result;
    result.template_id = text_entry(data, "template_id");
    result.name = text_entry(data, "name");
    result.project_type = text_entry(data, "project_type");
    result.departments = departments_entry(data);
    result.created_at = text_entry(data, "created_at");
    result.updated_at = text_entry(data, "updated_at");
    if (!is_project_type(result.project_type)) {
        throw std::invalid_argument("Unsupported project type");
    }
    return result;
}

TemplateService::TemplateService(std::optional<fs::path> folder)
    : folder_(folder ? std::move(*folder)
                     : logging::application_storage_root() / "resources" / "project_templates")
{
}

fs::path TemplateService::template_path(const QString& name) const
{
    return folder_ / sanitised_template_file_name(name).toStdString();
}

std::vector<ProjectTemplate> TemplateService::list() const
{
    std::vector<ProjectTemplate> templates;
    for (const auto& type : project_types()) {
        templates.push_back(builtin_template(type));
    }

    std::vector<fs::path> files;
    const std::string suffix = TEMPLATE_FILE_SUFFIX;
    std::error_code error;
    for (fs::directory_iterator entry(folder_, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        const std::string file_name = entry->path().filename().string();
        if (file_name.size() >= suffix.size()
            && file_name.compare(file_name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            files.push_back(entry->path());
        }
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    for (const auto& file : files) {
        try {
            templates.push_back(read_template_file(file));
        } catch (const TemplateFileTooLargeError&) {
            template_log().warning(QStringLiteral("Skipped template file larger than 4 MiB: %1")
                                       .arg(QString::fromStdString(file.string())));
        } catch (const std::exception&) {
            // Unreadable, malformed or foreign files are not templates.
        }
    }
    return templates;
}

ProjectTemplate TemplateService::save(const QString& name, const QString& project_type,
                                      const DepartmentMap& departments) const
{
    const QString clean = validated_name(name);
    if (!is_project_type(project_type)) {
        throw UnsafeFileOperationError("Choose a supported project type.");
    }
    const QString now = utc_now();
    const ProjectTemplate created{new_template_id(), clean, project_type, departments, now, now};
    write_exclusive(template_path(clean), created);
    return created;
}

ProjectTemplate TemplateService::rename(const ProjectTemplate& template_record, const QString& new_name) const
{
    if (is_builtin(template_record)) {
        throw UnsafeFileOperationError(BUILTIN_REFUSED);
    }
    const QString clean = validated_name(new_name);
    const ProjectTemplate renamed{
        template_record.template_id, clean, template_record.project_type, template_record.departments,
        template_record.created_at, utc_now(),
    };
    const fs::path new_path = template_path(clean);
    const fs::path old_path = template_path(template_record.name);
    write_exclusive(new_path, renamed);
    if (old_path != new_path && exists_no_follow(old_path)) {
        remove_file(old_path);
    }
    return renamed;
}

ProjectTemplate TemplateService::duplicate(const ProjectTemplate& template_record, const QString& new_name) const
{
    return save(new_name, template_record.project_type, template_record.departments);
}

void TemplateService::delete_template(const ProjectTemplate& template_record) const
{
    if (is_builtin(template_record)) {
        throw UnsafeFileOperationError(BUILTIN_REFUSED);
    }
    const fs::path path = template_path(template_record.name);
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        throw UnsafeFileOperationError("The selected custom template no longer exists.");
    }
    remove_file(path);
}

fs::path TemplateService::export_template(const ProjectTemplate& template_record, const fs::path& target) const
{
    const fs::path destination = resolved_path(target);
    if (exists_no_follow(destination)) {
        throw UnsafeFileOperationError("The template export destination already exists.");
    }
    std::error_code error;
    if (!fs::is_directory(destination.parent_path(), error)) {
        throw UnsafeFileOperationError("Choose an existing template export folder.");
    }
    write_exclusive(destination, template_record);
    return destination;
}

ProjectTemplate TemplateService::import_file(const fs::path& source) const
{
    const ProjectTemplate read = read_template_file(resolved_path(source));
    return save(validated_name(read.name), read.project_type, read.departments);
}

} // namespace tsvo

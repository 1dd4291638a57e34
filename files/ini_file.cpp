/*
 * Parses, edits and writes INI-style settings text while keeping every line as it came: each line
 * holds its content and its own line end, so text() gives back the input byte for byte until set()
 * changes it. The constructor splits the lines into sections (a leading unnamed one, then one per
 * header) and lowercases section names and keys so lookups ignore ASCII case. index() maps header
 * names to section positions, and findKey() serves get(), contains() and set(). load() reads a
 * regular file through a nonblocking open under a size cap. save() writes the text to a temporary
 * file beside the target and renames it over the target.
 */
#include "files/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace veltra::files {

namespace {

// Line end given to lines that set() adds, and to a last line that had none once something is
// added after it.
constexpr std::string_view kNewLineEnd = "\r\n";

bool blank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are trimmed; line breaks never get here because the constructor cuts lines
// at them.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// ASCII-only lowercasing: other bytes, UTF-8 included, pass unchanged, so names that differ only
// in non-ASCII case stay distinct.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Compares an already lowered key with name, lowering name one character at a time; the size check
// comes first, so "gui" matches "GUI" but not "GUIS".
bool sameName(std::string_view lower, std::string_view name) {
    if (lower.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// "[name]" (or "[name" without the bracket) gives name, trimmed.
std::string_view sectionName(std::string_view line) {
    line.remove_prefix(1);
    const std::size_t close = line.find(']');
    if (close != std::string_view::npos) line = line.substr(0, close);
    return trimmed(line);
}

std::string errorText(int error) { return std::strerror(error); }

}  // namespace

IniFile::IniFile(std::string_view text) {
    sections_.push_back(Section{});  // the lines before the first section
    std::size_t at = 0;
    // "\r\n", "\r" or "\n" each end a line, and a last line without a break keeps an empty end;
    // "a\r\nb" gives "a" with end "\r\n" and "b" with end "".
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        Line line;
        line.content = std::string(text.substr(at, end - at));
        std::size_t next = end;
        if (next < text.size() && text[next] == '\r') ++next;
        if (next < text.size() && text[next] == '\n') ++next;
        line.end = std::string(text.substr(end, next - end));
        at = next;

        const std::string_view content = trimmed(line.content);
        // A header line stays as the first line of its section, so text() writes it back exactly
        // as it was read.
        if (!content.empty() && content.front() == '[') {
            Section section;
            section.name = lowered(sectionName(content));
            section.hasHeader = true;
            section.lines.push_back(std::move(line));
            sections_.push_back(std::move(section));
            continue;
        }
        // Blank lines and lines starting with ';' are not keys; otherwise the key is the text
        // before the first '=', or the whole line when there is none, and a line such as "=5" has
        // an empty key and is not a key.
        if (!content.empty() && content.front() != ';') {
            const std::string_view key = trimmed(content.substr(0, content.find('=')));
            line.key = lowered(key);
            line.isKey = !key.empty();
        }
        sections_.back().lines.push_back(std::move(line));
    }
    index();
}

void IniFile::index() {
    byName_.clear();
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        // emplace keeps the first section of a repeated name, so lookups and set() only reach that
        // one.
        if (sections_[i].hasHeader) byName_.emplace(sections_[i].name, i);
    }
}

// An unknown section gives null; within a section the first line with a matching key wins.
const IniFile::Line* IniFile::findKey(std::string_view section, std::string_view key) const {
    const auto found = byName_.find(lowered(section));
    if (found == byName_.end()) return nullptr;
    for (const Line& line : sections_[found->second].lines) {
        if (line.isKey && sameName(line.key, key)) return &line;
    }
    return nullptr;
}

bool IniFile::contains(std::string_view section, std::string_view key) const {
    return findKey(section, key) != nullptr;
}

bool IniFile::hasSection(std::string_view section) const {
    return byName_.count(lowered(section)) > 0;
}

// A missing key or a key line without '=' gives an empty string.
std::string IniFile::get(std::string_view section, std::string_view key) const {
    const Line* line = findKey(section, key);
    if (!line) return {};
    const std::string_view content = trimmed(line->content);
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) return {};
    std::string_view value = trimmed(content.substr(equals + 1));
    // Matching quotes are stripped before the length cut, so a value of "a b" in quotes gives a b.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value.substr(0, kMaxValueLength));
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
    // A value is one line: a line break in it (a tester's garbled device
    // type) would start lines of its own, even sections.
    value = value.substr(0, value.find_first_of("\r\n"));
    // Keeps sections_.back() valid below when the file holds no sections at all.
    if (sections_.empty()) sections_.push_back(Section{});
    std::string content;
    content.reserve(key.size() + 1 + value.size());
    // Written as key=value, with the key's case as given and no spaces around '='.
    content.append(key).append("=").append(value);

    const std::string name = lowered(section);
    auto found = byName_.find(name);
    if (found == byName_.end()) {
        // A new section goes at the end of the file, after a line end.
        Section& last = sections_.back();
        // Without this the new header would be joined onto the file's last line.
        if (!last.lines.empty() && last.lines.back().end.empty()) {
            last.lines.back().end = kNewLineEnd;
        }
        Section added;
        added.name = name;
        added.hasHeader = true;
        added.lines.push_back(
            {"[" + std::string(section) + "]", std::string(kNewLineEnd), {}, false});
        sections_.push_back(std::move(added));
        found = byName_.emplace(name, sections_.size() - 1).first;
    }
    Section& target = sections_[found->second];
    std::size_t after = 0;  // the line the new key follows: the header, or the last key
    // An existing key gets only its content replaced and keeps its own line end; a new key goes
    // after the section's last key line, or straight after the header when there is none, so
    // comments after the last key stay below it.
    for (std::size_t i = 0; i < target.lines.size(); ++i) {
        Line& line = target.lines[i];
        if (!line.isKey) continue;
        if (sameName(line.key, key)) {
            line.content = std::move(content);
            return;
        }
        after = i;
    }
    Line& previous = target.lines[after];
    // A line without an end gets one, so the inserted line starts on a line of its own.
    if (previous.end.empty()) previous.end = kNewLineEnd;
    target.lines.insert(target.lines.begin() + static_cast<std::ptrdiff_t>(after) + 1,
                        Line{std::move(content), std::string(kNewLineEnd), lowered(key), true});
}

// Sizes the output first so that the concatenation allocates once.
std::string IniFile::text() const {
    std::size_t size = 0;
    for (const Section& section : sections_) {
        for (const Line& line : section.lines) size += line.content.size() + line.end.size();
    }
    std::string out;
    out.reserve(size);
    for (const Section& section : sections_) {
        for (const Line& line : section.lines) out.append(line.content).append(line.end);
    }
    return out;
}

IniFile::Load IniFile::load(const std::filesystem::path& path) {
    Load result;
    // Without O_NONBLOCK a named pipe would hold the open until some writer
    // came; only a regular file is read at all.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is not an error: the result returns without error text and without
        // existed set.
        if (errno == ENOENT) return result;
        result.error = errorText(errno);
        return result;
    }
    // Set as soon as the open succeeds, even when a later step fails.
    result.existed = true;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // errno is saved because close() may overwrite it.
        const int error = errno;
        ::close(fd);
        result.error = errorText(error);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        // A directory reports the EISDIR message; any other kind of file gets the fixed text.
        result.error = S_ISDIR(info.st_mode) ? errorText(EISDIR) : "not a regular file";
        return result;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is simply retried.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result.error = errorText(errno);
            ::close(fd);
            return result;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        // Checked after each chunk, so reading stops at most one buffer past the cap; shifting
        // right by 20 bits states the cap in MiB.
        if (text.size() > kMaxFileSize) {
            ::close(fd);
            result.error = "larger than " + std::to_string(kMaxFileSize >> 20) +
                           " MiB, which no settings file is";
            return result;
        }
    }
    ::close(fd);
    // The text is parsed only after the whole file was read.
    result.file = IniFile(text);
    return result;
}

std::string IniFile::save(const std::filesystem::path& path) const {
    // A link keeps pointing at the file: the file it names is the one replaced.
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec)) {
        // weakly_canonical resolves the link even when the file it points at does not exist yet.
        target = std::filesystem::weakly_canonical(path, ec);
        if (ec) return ec.message();
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // The temporary file is hidden and in the target's folder, so rename() stays on one file
    // system; for settings.ini it is .settings.ini.XXXXXX, whose Xs mkstemp replaces when it
    // creates the file.
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return errorText(errno);

    // Closes and removes the temporary file, and returns the error's text.
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return errorText(error);
    };
    // The replaced file keeps its permissions; a new one gets the usual ones.
    struct stat existing {};
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) return fail(errno);

    const std::string bytes = text();
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A partial write continues where it stopped; EINTR retries the same write.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    // The bytes reach storage before the rename, so the new name never points at a file whose
    // contents are still unwritten.
    if (::fsync(fd) != 0) return fail(errno);
    // close() can report a failed write, so its error also abandons the temporary file.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return errorText(error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return errorText(error);
    }
    // An empty string means the file was replaced.
    return {};
}

}  // namespace veltra::files

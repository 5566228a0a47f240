// Files created under a chosen umask, and the permission bits they get.
#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

// While it lives, the process creates its files under `mask`.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved_;
};

// The permission bits of `file` in octal, as ls shows them in digits ("644"); empty when there
// is no such file.
inline QString permissionsOf(const QString& file) {
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return {};
    return QString::number(info.st_mode & 07777, 8);
}

// The umasks an export is tried under, each with the permissions of a new file under it.
inline constexpr struct {
    mode_t umask;
    const char* permissions;
} kUmasks[] = {{027, "640"}, {002, "664"}};

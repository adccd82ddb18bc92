#pragma once

#include <QString>

// A step on the file system failed; `reason` is the system's own text ("No such file or directory").
struct FileSystemError
{
    enum class Step { read, createFolder, write, remove };

    Step step = Step::read;
    QString path;
    QString reason;

    // The error of a failed system call, from the current `errno`.
    static FileSystemError fromErrno(Step step, const QString& path);

    // What the user is told: "Could not read “photo.jpg”: Permission denied."
    QString description() const;

    bool operator==(const FileSystemError&) const = default;
};

#pragma once

#include <mutex>

#include <QString>
#include <QStringList>

struct AVCodecContext;
struct AVFormatContext;

namespace lumetta {

// FFmpeg writes its notes straight to the terminal. Once installLibraryLog() has run, none of
// them does: the errors of a demuxer or decoder that a LibraryLogSink is attached to are kept
// in that sink, to be reported with the file's name; everything else is dropped.
void installLibraryLog();

// Collects the errors FFmpeg reports about one file. Attach it to the contexts that read the
// file; it must outlive them.
class LibraryLogSink
{
public:
    explicit LibraryLogSink(QString fileName) : m_fileName(std::move(fileName)) {}
    LibraryLogSink(const LibraryLogSink&) = delete;
    LibraryLogSink& operator=(const LibraryLogSink&) = delete;

    void attach(AVFormatContext* context);
    void attach(AVCodecContext* context);

    const QString& fileName() const { return m_fileName; }
    int errorCount() const;
    // The first few distinct error texts, in the order they came.
    QStringList firstErrors() const;

    void add(const QString& text);
    static LibraryLogSink* fromOpaque(void* opaque);

private:
    static constexpr unsigned tag = 0x4c4f4753; // recognises a sink behind a context's opaque
    static constexpr int keptErrors = 3;

    unsigned m_tag = tag;
    QString m_fileName;
    mutable std::mutex m_mutex;
    int m_errorCount = 0;
    QStringList m_firstErrors;
};

} // namespace lumetta

#include "PresetFolderCache.h"
#include "FactoryPresets.h"
#include "UserPresets.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_set>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#if JUCE_LINUX
 #include <sys/inotify.h>
 #include <sys/vfs.h>
#endif

namespace quoril::userpresets
{

namespace
{
    using Nanoseconds = std::int64_t;

    /** Extra time, beyond the timestamp resolution, within which a file's times do
        not yet prove that it has stopped changing (clocks of remote file systems). */
    constexpr Nanoseconds settlingTime = 2'000'000'000;

    Nanoseconds toNanoseconds (const timespec& t) noexcept
    {
        return (Nanoseconds) t.tv_sec * 1'000'000'000 + (Nanoseconds) t.tv_nsec;
    }

    Nanoseconds timeNow() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_REALTIME, &t);
        return toNanoseconds (t);
    }

    /** The names a listing considers, as the framework's folder search matches them. */
    bool isPresetFileName (const char* name) noexcept
    {
        bool onlyDots = true;

        for (auto* c = name; *c != 0; ++c)
            onlyDots = onlyDots && *c == '.';

        return ! onlyDots && fnmatch ("*.xml", name, FNM_CASEFOLD) == 0;
    }

    /** The listing's order: full paths without regard to case, ties by case. */
    bool listsBefore (const juce::File& a, const juce::File& b)
    {
        const auto& pathA = a.getFullPathName();
        const auto& pathB = b.getFullPathName();
        const auto byLetters = pathA.compareIgnoreCase (pathB);
        return byLetters != 0 ? byLetters < 0 : pathA.compare (pathB) < 0;
    }

    /** What a stat tells of a file; equal identities mean an unchanged file, as far
        as the file system can tell. */
    struct FileIdentity
    {
        dev_t device {};
        ino_t inode {};
        mode_t type {};
        off_t size {};
        Nanoseconds modified {}, changed {};  // in steps of the timestamp resolution

        bool operator== (const FileIdentity& o) const noexcept
        {
            return device == o.device && inode == o.inode && type == o.type && size == o.size
                && modified == o.modified && changed == o.changed;
        }

        bool operator!= (const FileIdentity& o) const noexcept { return ! (*this == o); }
    };

    struct Entry
    {
        std::string fileName;  // as the folder holds it
        juce::File file;
        FileIdentity identity;
        bool examined = false;           // identity holds the last examination's stat
        bool parseAgain = false;         // its times were too recent to trust
        bool examineEveryListing = false;
        bool listed = false;
        juce::String name, category;
        std::shared_ptr<const std::vector<ParameterWrite>> writes;
    };

   #if JUCE_LINUX
    constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE
                                     | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

    /** False for the file systems whose files may change without an event here:
        network file systems, FUSE (sshfs, virtiofs...) and 9p (virtual machine and
        WSL shares), and any folder whose file system cannot be told. */
    bool fileSystemReportsChanges (const std::string& path)
    {
        struct statfs info {};

        if (statfs (path.c_str(), &info) != 0)
            return false;

        static constexpr unsigned long remote[] = {
            0x6969,      // NFS
            0x517b,      // SMB
            0xff534d42,  // CIFS
            0xfe534d42,  // SMB2
            0x65735546,  // FUSE
            0x01021997,  // 9p
            0x00c36400,  // Ceph
            0x5346414f,  // AFS
            0x6b414653,  // kAFS
            0x73757245,  // Coda
            0x564c,      // NCP
            0x7461636f,  // OCFS2
            0x01161970,  // GFS2
            0x786f4256,  // VirtualBox shared folders
            0x20030528,  // OrangeFS
            0x0bd00bd0,  // Lustre
            0x47504653,  // GPFS
        };

        const auto type = (unsigned long) (unsigned int) info.f_type;
        return std::find (std::begin (remote), std::end (remote), type) == std::end (remote);
    }
   #endif
} // namespace

//==============================================================================
struct PresetFolderCache::Impl
{
    Impl (const juce::File& folderToList, Options optionsToUse)
        : folder (folderToList),
          folderPath (folderToList.getFullPathName().toStdString()),
          folderPrefix (juce::File::addTrailingSeparator (folderToList.getFullPathName())),
          folderPrefixBytes (folderPrefix.toStdString()),
          options (optionsToUse),
          resolution (std::max<Nanoseconds> (1, (Nanoseconds) optionsToUse.timestampResolution.count()))
    {
    }

    ~Impl() { stopWatching(); }

    std::shared_ptr<const Listing> list()
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto now = timeNow();

        struct stat folderStat {};

        if (folder == juce::File() || ::stat (folderPath.c_str(), &folderStat) != 0 || ! S_ISDIR (folderStat.st_mode))
        {
            forgetFolder();
            return publish();
        }

        if (! folderKnown || folderStat.st_dev != folderDevice || folderStat.st_ino != folderInode)
        {
            // A new folder, or another one now stands at the path: watched before it is read.
            forgetFolder();
            folderKnown = true;
            folderDevice = folderStat.st_dev;
            folderInode = folderStat.st_ino;
            startWatching();
        }
        else if (watching)
        {
            if (! drainEvents())
            {
                stopWatching();
                startWatching();
            }
        }
        else if (retryWatching)
        {
            startWatching();
        }

        if (fullScanNeeded || ! watching)
            scanFolder (now);
        else
            examineNamedAndUnwatched (now);

        return publish();
    }

    //==============================================================================
    void startWatching()
    {
        stopWatching();
        fullScanNeeded = true;
        retryWatching = false;

       #if JUCE_LINUX
        if (! options.useFileEvents || ! fileSystemReportsChanges (folderPath))
            return;

        // Failures here are mostly limits (instances or watches per user) that a
        // later listing may find lifted.
        retryWatching = true;
        eventQueue = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

        if (eventQueue < 0)
            return;

        watchDescriptor = inotify_add_watch (eventQueue, folderPath.c_str(), watchedEvents);

        if (watchDescriptor < 0)
        {
            stopWatching();
            return;
        }

        retryWatching = false;
        watching = true;
       #endif
    }

    void stopWatching()
    {
        if (eventQueue >= 0)
            ::close (eventQueue);

        eventQueue = -1;
        watchDescriptor = -1;
        watching = false;
        namedInEvents.clear();
    }

    /** Reads every event queued so far. False when the watch was lost; a lost queue
        asks for a full scan. */
    bool drainEvents()
    {
       #if JUCE_LINUX
        alignas (inotify_event) char buffer[16384];
        bool watchLost = false;

        for (;;)
        {
            const auto bytes = ::read (eventQueue, buffer, sizeof (buffer));

            if (bytes < 0 && errno == EINTR)
                continue;

            if (bytes <= 0)
                return ! watchLost && (bytes == 0 || errno == EAGAIN || errno == EWOULDBLOCK);

            for (ssize_t offset = 0; offset < bytes;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);
                offset += (ssize_t) (sizeof (inotify_event) + event->len);

                if ((event->mask & IN_Q_OVERFLOW) != 0)
                    fullScanNeeded = true;
                else if (event->wd != watchDescriptor)
                    continue;
                else if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0)
                    watchLost = true;
                else if (event->len > 0 && isPresetFileName (event->name))
                    namedInEvents.insert (event->name);
            }
        }
       #else
        return false;
       #endif
    }

    //==============================================================================
    /** Reads the folder's names, then examines every entry. */
    void scanFolder (Nanoseconds now)
    {
        ++activity.fullScans;
        fullScanNeeded = false;
        namedInEvents.clear();

        std::unordered_set<std::string> names;

        if (auto* directory = ::opendir (folderPath.c_str()))
        {
            while (const auto* item = ::readdir (directory))
                if (isPresetFileName (item->d_name))
                    names.insert (item->d_name);

            ::closedir (directory);
        }

        removeEntriesIf ([&names] (const Entry& e) { return names.count (e.fileName) == 0; });

        for (const auto& e : entries)
            names.erase (e.fileName);

        // What is left is new; the order needs restoring only then.
        for (const auto& name : names)
            entries.push_back (newEntry (name));

        if (! names.empty())
            std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return listsBefore (a.file, b.file); });

        removeEntriesIf ([this, now] (Entry& e) { return ! examine (e, now, false); });
    }

    /** Examines the files that events named, and the entries events do not cover. */
    void examineNamedAndUnwatched (Nanoseconds now)
    {
        for (const auto& name : namedInEvents)
        {
            auto probe = newEntry (name);
            auto position = std::lower_bound (entries.begin(), entries.end(), probe,
                                              [] (const Entry& a, const Entry& b) { return listsBefore (a.file, b.file); });
            const bool known = position != entries.end() && position->fileName == name;

            if (! known)
                position = entries.insert (position, std::move (probe));

            if (! examine (*position, now, true))
            {
                listingChanged = listingChanged || position->listed;
                entries.erase (position);
            }
        }

        removeEntriesIf ([this, now] (Entry& e)
        {
            return e.examineEveryListing && namedInEvents.count (e.fileName) == 0 && ! examine (e, now, false);
        });

        namedInEvents.clear();
    }

    Entry newEntry (const std::string& fileName) const
    {
        Entry e;
        e.fileName = fileName;
        e.file = juce::File::createFileWithoutCheckingPath (folderPrefix + juce::String (juce::CharPointer_UTF8 (fileName.c_str())));
        return e;
    }

    template <typename Predicate>
    void removeEntriesIf (Predicate&& shouldGo)
    {
        const auto firstGone = std::remove_if (entries.begin(), entries.end(), [&] (Entry& e)
        {
            if (! shouldGo (e))
                return false;

            listingChanged = listingChanged || e.listed;
            return true;
        });

        entries.erase (firstGone, entries.end());
    }

    /** Stats the entry and parses it again when it changed, when `changed` says so,
        or when its last parse came too soon after its times. False when it is gone. */
    bool examine (Entry& e, Nanoseconds now, bool changed)
    {
        const auto path = folderPrefixBytes + e.fileName;
        struct stat own {};

        if (::lstat (path.c_str(), &own) != 0)
            return false;

        // A link is judged by what it points to; a broken one is kept, never listed.
        struct stat target = own;
        const bool isLink = S_ISLNK (own.st_mode);
        const bool reachable = ! isLink || ::stat (path.c_str(), &target) == 0;

        const FileIdentity identity { target.st_dev, target.st_ino, target.st_mode & S_IFMT, target.st_size,
                                      toNanoseconds (target.st_mtim) / resolution,
                                      toNanoseconds (target.st_ctim) / resolution };

        e.examineEveryListing = isLink || (S_ISREG (target.st_mode) && target.st_nlink > 1);

        if (! changed && e.examined && ! e.parseAgain && identity == e.identity)
            return true;

        e.identity = identity;
        e.examined = true;
        e.parseAgain = reachable && areRecent (target, now);
        parse (e, reachable && S_ISREG (target.st_mode));
        return true;
    }

    /** True when the times lie too near the listing to prove the file unchanged
        since: the change time (never set by hand) when recent or ahead, the
        modification time when near. */
    bool areRecent (const struct stat& info, Nanoseconds now) const noexcept
    {
        const auto window = resolution + settlingTime;
        const auto modified = toNanoseconds (info.st_mtim);
        return toNanoseconds (info.st_ctim) >= now - window || (modified >= now - window && modified <= now + window);
    }

    void parse (Entry& e, bool regularFile)
    {
        const bool wasListed = e.listed;

        e.listed = false;
        e.name = {};
        e.category = {};
        e.writes = nullptr;

        if (regularFile)
        {
            ++activity.filesParsed;

            if (const auto root = readPresetFile (e.file))
            {
                e.listed = true;
                e.name = presetNameOf (e.file, *root);
                e.category = root->getStringAttribute (presetCategoryAttribute, presets::userCategory);
                e.writes = std::make_shared<const std::vector<ParameterWrite>> (parameterWritesOf (*root));
            }
        }

        // What a listed file writes may have changed with it.
        listingChanged = listingChanged || wasListed || e.listed;
    }

    void forgetFolder()
    {
        stopWatching();
        retryWatching = false;
        folderKnown = false;

        if (! entries.empty())
            listingChanged = true;

        entries.clear();
    }

    std::shared_ptr<const Listing> publish()
    {
        if (listingChanged || published == nullptr)
        {
            auto listing = std::make_shared<Listing>();

            for (const auto& e : entries)
                if (e.listed)
                    listing->push_back ({ e.file, e.name, e.category, e.writes });

            published = std::move (listing);
            listingChanged = false;
        }

        return published;
    }

    //==============================================================================
    const juce::File folder;
    const std::string folderPath;
    const juce::String folderPrefix;
    const std::string folderPrefixBytes;
    const Options options;
    const Nanoseconds resolution;

    mutable std::mutex lock;

    bool folderKnown = false;
    dev_t folderDevice {};
    ino_t folderInode {};

    int eventQueue = -1, watchDescriptor = -1;
    bool watching = false, retryWatching = false, fullScanNeeded = true;
    std::unordered_set<std::string> namedInEvents;

    std::vector<Entry> entries;  // every name considered, in listing order
    bool listingChanged = true;
    std::shared_ptr<const Listing> published;

    Activity activity;
};

//==============================================================================
PresetFolderCache::PresetFolderCache (const juce::File& folder, Options options)
    : impl (std::make_unique<Impl> (folder, options))
{
}

PresetFolderCache::~PresetFolderCache() = default;

std::shared_ptr<const Listing> PresetFolderCache::list() { return impl->list(); }

bool PresetFolderCache::isFollowingEvents() const
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    return impl->watching;
}

PresetFolderCache::Activity PresetFolderCache::getActivity() const
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    return impl->activity;
}

const juce::File& PresetFolderCache::getFolder() const noexcept { return impl->folder; }

//==============================================================================
std::shared_ptr<const Listing> currentListing (const juce::File& folder)
{
    // A few folders at most: one per processor's folder, and tests use many.
    constexpr size_t maxFoldersKept = 8;

    static std::mutex registryLock;
    static std::vector<std::shared_ptr<PresetFolderCache>> caches;  // the most recently listed first
    static const auto nothing = std::make_shared<const Listing>();

    if (folder == juce::File())
        return nothing;

    std::shared_ptr<PresetFolderCache> cache;

    {
        const std::lock_guard<std::mutex> guard (registryLock);

        auto found = std::find_if (caches.begin(), caches.end(), [&folder] (const auto& c) { return c->getFolder() == folder; });

        if (found == caches.end())
        {
            caches.insert (caches.begin(), std::make_shared<PresetFolderCache> (folder));

            if (caches.size() > maxFoldersKept)
                caches.pop_back();
        }
        else
        {
            std::rotate (caches.begin(), found, found + 1);
        }

        cache = caches.front();
    }

    return cache->list();
}

} // namespace quoril::userpresets

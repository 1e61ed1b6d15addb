#include "PresetFolderCache.h"
#include "FactoryPresets.h"
#include "UntrustedXml.h"
#include "UserPresets.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quoril::userpresets
{

namespace
{
    using Nanoseconds = std::int64_t;

    /** Within this time of a listing, a file's or the folder's times do not yet
        prove that nothing changed since (coarse and remote clocks). */
    constexpr Nanoseconds settlingTime = 2'000'000'000;

    /** A large folder's entries are statted by a thread per this many, four at most. */
    constexpr size_t filesPerThread = 256, maxThreads = 4;

    template <typename Time>
    Nanoseconds toNanoseconds (const Time& t) noexcept
    {
        return (Nanoseconds) t.tv_sec * 1'000'000'000 + (Nanoseconds) t.tv_nsec;
    }

    Nanoseconds timeNow() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_REALTIME, &t);
        return toNanoseconds (t);
    }

    /** True when the times lie too near the listing to prove the file unchanged
        since: the change time (never set by hand) when recent or ahead, the
        modification time when near. */
    bool areRecent (Nanoseconds modified, Nanoseconds changed, Nanoseconds now) noexcept
    {
        return changed >= now - settlingTime || (modified >= now - settlingTime && modified <= now + settlingTime);
    }

    /** The names a listing considers, as the framework's folder search matches them,
        of those that are UTF-8 text. A name of other bytes is neither listed nor
        loaded: the framework's paths are text, in which it would stand for another
        name (or, with a byte such as Latin-1 'à' before others, overrun the buffer
        the framework copies it into). */
    bool isPresetFileName (const char* name) noexcept
    {
        bool onlyDots = true;

        for (auto* c = name; *c != 0; ++c)
            onlyDots = onlyDots && *c == '.';

        return ! onlyDots && fnmatch ("*.xml", name, FNM_CASEFOLD) == 0 && state::isShortestFormUtf8 (name, std::strlen (name));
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
        as the file system can tell. A hard link made elsewhere changes the link
        count; a file mounted over the name changes the inode (and mostly the
        device). Where the change time does not follow every change (file systems
        that keep none), the size and the modification time still do. */
    struct FileIdentity
    {
        dev_t device {};
        ino_t inode {};
        mode_t type {};
        nlink_t links {};
        off_t size {};
        Nanoseconds modified {}, changed {};

        explicit FileIdentity (const struct stat& s = {}) noexcept
            : device (s.st_dev), inode (s.st_ino), type (s.st_mode & S_IFMT), links (s.st_nlink), size (s.st_size),
              modified (toNanoseconds (s.st_mtim)), changed (toNanoseconds (s.st_ctim))
        {
        }

        bool operator== (const FileIdentity& o) const noexcept
        {
            return device == o.device && inode == o.inode && type == o.type && links == o.links
                && size == o.size && modified == o.modified && changed == o.changed;
        }
    };

    /** What one stat tells of the folder. A folder deleted and made again may get
        the same inode; its birth time (where the file system keeps one) and its
        change time tell it apart. */
    struct FolderIdentity
    {
        std::uint64_t device {}, inode {};
        Nanoseconds born {};  // 0 where the file system keeps no birth time
        Nanoseconds modified {}, changed {};

        bool isSameFolder (const FolderIdentity& o) const noexcept
        {
            return device == o.device && inode == o.inode && born == o.born;
        }

        bool hasSameTimes (const FolderIdentity& o) const noexcept
        {
            return modified == o.modified && changed == o.changed;
        }
    };

    /** What the stats of a name in the folder tell: the name's own (a link's, not
        its target's) and, for a link, its target's when it can be reached. */
    struct Look
    {
        bool exists = false, reachable = false;
        struct stat own {}, target {};
    };

    Look look (int folderFd, const std::string& fileName)
    {
        Look result;
        result.exists = ::fstatat (folderFd, fileName.c_str(), &result.own, AT_SYMLINK_NOFOLLOW) == 0;

        if (! result.exists)
            return result;

        // A link is judged by what it points to; a broken one is kept, never listed.
        result.target = result.own;
        result.reachable = ! S_ISLNK (result.own.st_mode) || ::fstatat (folderFd, fileName.c_str(), &result.target, 0) == 0;
        return result;
    }

    /** A descriptor closed when it goes. */
    struct Descriptor
    {
        explicit Descriptor (int descriptor) noexcept : fd (descriptor) {}
        ~Descriptor() { if (fd >= 0) ::close (fd); }

        const int fd;

        JUCE_DECLARE_NON_COPYABLE (Descriptor)
    };

    struct Entry
    {
        std::string fileName;  // as the folder holds it
        juce::File file;
        ino_t ownInode {};     // the name's own inode and type (a link's, not its target's),
        unsigned char ownType = DT_UNKNOWN;  // as the folder lists them
        FileIdentity identity;
        bool examined = false;           // identity holds the last examination's stat
        bool parseAgain = false;         // its times were too recent to trust
        bool examineNow = true;          // new, or its name now leads elsewhere
        bool examineEveryListing = false;
        bool listed = false;
        bool gone = false;               // no longer in the folder
        juce::String name, category;
        std::shared_ptr<const std::vector<ParameterWrite>> writes;
    };
} // namespace

//==============================================================================
struct PresetFolderCache::Impl
{
    explicit Impl (const juce::File& folderToList)
        : folder (folderToList),
          folderPath (folderToList.getFullPathName().toStdString()),
          folderPrefix (juce::File::addTrailingSeparator (folderToList.getFullPathName()))
    {
    }

    std::shared_ptr<const Listing> list (Examination how)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto now = timeNow();
        const Descriptor directory (openFolder());
        FolderIdentity identity;

        if (directory.fd < 0 || ! readFolderIdentity (directory.fd, identity))
        {
            forgetFolder();
            return publish();
        }

        if (! folderKnown || ! identity.isSameFolder (folderIdentity))
        {
            // Another folder now stands at the path (or the first one is seen).
            forgetFolder();
            folderKnown = true;
            namesUnsure = true;
        }

        // Stat first, names after: a change made while they are read shows in
        // the folder's times at the next listing.
        const bool readNames = namesUnsure || ! identity.hasSameTimes (folderIdentity);
        folderIdentity = identity;
        namesUnsure = areRecent (identity.modified, identity.changed, now);

        const bool namesWent = readNames && readFolderNames (directory.fd);
        examineEntries (directory.fd, how == Examination::everyFile, namesWent, now);
        return publish();
    }

    ListedPreset refreshed (const ListedPreset& preset)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto now = timeNow();
        const Descriptor directory (openFolder());
        const auto fileName = preset.file.getFileName().toStdString();
        const ListedPreset unreadable { preset.file, preset.name, preset.category, nullptr };

        if (directory.fd < 0 || preset.file.getParentDirectory() != folder)
            return unreadable;

        // Not (or no longer) in the listing kept here: read as it stands, kept apart.
        auto probe = newEntry (fileName);
        const auto position = std::lower_bound (entries.begin(), entries.end(), probe,
                                                [] (const Entry& a, const Entry& b) { return listsBefore (a.file, b.file); });
        const bool kept = position != entries.end() && position->fileName == fileName;
        auto& entry = kept ? *position : probe;

        examine (entry, look (directory.fd, fileName), now);

        if (! entry.gone)
            return asListed (entry);

        if (kept)
        {
            listingChanged = listingChanged || entry.listed;
            entries.erase (position);
        }

        return unreadable;
    }

    //==============================================================================
    int openFolder() const
    {
        if (folder == juce::File())
            return -1;

        return ::open (folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }

    static bool readFolderIdentity (int fd, FolderIdentity& identity)
    {
        struct statx info {};

        if (::statx (fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0 || ! S_ISDIR (info.stx_mode))
            return false;

        identity.device = ((std::uint64_t) info.stx_dev_major << 32) | info.stx_dev_minor;
        identity.inode = info.stx_ino;
        identity.born = (info.stx_mask & STATX_BTIME) != 0 ? toNanoseconds (info.stx_btime) : 0;
        identity.modified = toNanoseconds (info.stx_mtime);
        identity.changed = toNanoseconds (info.stx_ctime);
        return true;
    }

    /** Reads the folder's names: entries whose name went are marked gone (true
        when any did), new names and names that now lead to another inode or type
        are to be examined. */
    bool readFolderNames (int fd)
    {
        struct Listed { ino_t inode; unsigned char type; };
        std::unordered_map<std::string, Listed> names;
        const auto copy = ::fcntl (fd, F_DUPFD_CLOEXEC, 0);
        auto* directory = copy >= 0 ? ::fdopendir (copy) : nullptr;

        if (directory == nullptr)
        {
            // Out of descriptors or memory for a moment: the names stay as they
            // were, and are read at the next listing.
            if (copy >= 0)
                ::close (copy);

            namesUnsure = true;
            return false;
        }

        while (const auto* item = ::readdir (directory))
            if (isPresetFileName (item->d_name))
                names.emplace (item->d_name, Listed { item->d_ino, item->d_type });

        ::closedir (directory);

        bool anyGone = false;

        for (auto& e : entries)
        {
            const auto found = names.find (e.fileName);
            e.gone = found == names.end();
            anyGone = anyGone || e.gone;

            if (e.gone)
                continue;

            // Another inode, or the same one freed and made again as another type
            // (always, where the file system leaves the type unknown).
            const auto& listed = found->second;
            e.examineNow = e.examineNow || listed.inode != e.ownInode || listed.type != e.ownType;
            names.erase (found);
        }

        // What is left is new; the order needs restoring only then.
        for (const auto& name : names)
            entries.push_back (newEntry (name.first));

        if (! names.empty())
            std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return listsBefore (a.file, b.file); });

        return anyGone;
    }

    Entry newEntry (const std::string& fileName) const
    {
        Entry e;
        e.fileName = fileName;
        e.file = juce::File::createFileWithoutCheckingPath (folderPrefix + juce::String (juce::CharPointer_UTF8 (fileName.c_str())));
        return e;
    }

    /** Examines the entries new or led elsewhere, those examined at every listing,
        or every entry, then drops those gone (when a name went, or a file). The
        stats are the whole cost with many presets (a system call each), so a large
        folder's are made by a few threads at once; what they find is then taken
        in order. */
    void examineEntries (int folderFd, bool everyFile, bool anyGone, Nanoseconds now)
    {
        std::vector<Entry*> due;

        for (auto& e : entries)
            if ((everyFile || e.examineNow || e.examineEveryListing) && ! e.gone)
                due.push_back (&e);

        std::vector<Look> looks (due.size());
        const auto numThreads = std::clamp<size_t> (due.size() / filesPerThread, 1, maxThreads);
        const auto share = (due.size() + numThreads - 1) / numThreads;
        const auto lookAt = [&] (size_t part)
        {
            for (auto i = part * share; i < std::min (due.size(), (part + 1) * share); ++i)
                looks[i] = look (folderFd, due[i]->fileName);
        };

        std::vector<std::thread> helpers;

        try
        {
            while (helpers.size() + 1 < numThreads)
                helpers.emplace_back (lookAt, helpers.size() + 1);
        }
        catch (const std::system_error&)
        {
            // Fewer helpers: this thread takes what they would have.
        }

        for (auto part = helpers.size() + 1; part < numThreads; ++part)
            lookAt (part);

        lookAt (0);

        for (auto& helper : helpers)
            helper.join();

        for (size_t i = 0; i < due.size(); ++i)
        {
            examine (*due[i], looks[i], now);
            anyGone = anyGone || due[i]->gone;
        }

        if (anyGone)
        {
            listingChanged = listingChanged || std::any_of (entries.begin(), entries.end(), [] (const Entry& e) { return e.gone && e.listed; });
            entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.gone; }), entries.end());
        }
    }

    /** Takes in what a stat of the entry found: it is parsed again when it changed,
        or when its last parse came too soon after its times. */
    void examine (Entry& e, const Look& look, Nanoseconds now)
    {
        e.examineNow = false;
        e.gone = ! look.exists;

        if (e.gone)
            return;

        const auto& target = look.target;
        const FileIdentity identity (target);

        e.ownInode = look.own.st_ino;
        e.ownType = (unsigned char) IFTODT (look.own.st_mode);
        e.examineEveryListing = S_ISLNK (look.own.st_mode) || (S_ISREG (target.st_mode) && target.st_nlink > 1);

        if (e.examined && ! e.parseAgain && identity == e.identity)
            return;

        e.identity = identity;
        e.examined = true;
        e.parseAgain = look.reachable && areRecent (identity.modified, identity.changed, now);
        parse (e, look.reachable && S_ISREG (target.st_mode));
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

    static ListedPreset asListed (const Entry& e)
    {
        return { e.file, e.name, e.category, e.listed ? e.writes : nullptr };
    }

    void forgetFolder()
    {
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
                    listing->push_back (asListed (e));

            published = std::move (listing);
            listingChanged = false;
        }

        return published;
    }

    //==============================================================================
    const juce::File folder;
    const std::string folderPath;
    const juce::String folderPrefix;

    std::mutex lock;

    bool folderKnown = false, namesUnsure = true;
    FolderIdentity folderIdentity;

    std::vector<Entry> entries;  // every name considered, in listing order
    bool listingChanged = true;
    std::shared_ptr<const Listing> published;
};

//==============================================================================
PresetFolderCache::PresetFolderCache (const juce::File& folder)
    : impl (std::make_unique<Impl> (folder))
{
}

PresetFolderCache::~PresetFolderCache() = default;

std::shared_ptr<const Listing> PresetFolderCache::list (Examination how) { return impl->list (how); }

ListedPreset PresetFolderCache::refreshed (const ListedPreset& preset) { return impl->refreshed (preset); }

const juce::File& PresetFolderCache::getFolder() const noexcept { return impl->folder; }

//==============================================================================
namespace
{
    /** The process's cache of a folder; none for an invalid File. */
    std::shared_ptr<PresetFolderCache> cacheOf (const juce::File& folder)
    {
        // A few folders at most: one per processor's folder, and tests use many.
        constexpr size_t maxFoldersKept = 8;

        static std::mutex registryLock;
        static std::vector<std::shared_ptr<PresetFolderCache>> caches;  // the most recently listed first

        if (folder == juce::File())
            return nullptr;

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

        return caches.front();
    }
} // namespace

std::shared_ptr<const Listing> currentListing (const juce::File& folder, Examination how)
{
    static const auto nothing = std::make_shared<const Listing>();
    const auto cache = cacheOf (folder);
    return cache != nullptr ? cache->list (how) : nothing;
}

ListedPreset refreshedPreset (const juce::File& folder, const ListedPreset& preset)
{
    const auto cache = cacheOf (folder);
    return cache != nullptr ? cache->refreshed (preset) : ListedPreset { preset.file, preset.name, preset.category, nullptr };
}

} // namespace quoril::userpresets

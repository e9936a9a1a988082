/*
 * Turns raw path text into the form its storage uses and keeps that form when components are added
 * or removed. The constructor normalises a whole text, Append works on one component in place,
 * Combine does the same on a copy, and ParentPath sends the shortened text through the constructor
 * again. Comparisons look at the storages first and at the texts only when those are equal.
 */
#include "streams/fs/DVPath.h"

#include <algorithm>

#include "platform/HostPath.h"
#include "streams/fs/PathText.h"

namespace DVFileSystem {

namespace {

bool IsRemote(const DVPathTraits& traits)
{
    return traits.scheme == FTP || traits.scheme == Cloud;
}

void Replace(std::u16string& text, char16_t from, char16_t to)
{
    std::replace(text.begin(), text.end(), from, to);
}

// -1, 0 or 1 for the storages of two paths; two null traits are the same storage.
int CompareTraits(const std::shared_ptr<DVPathTraits>& a, const std::shared_ptr<DVPathTraits>& b)
{
    if (a == b)
        return 0;
    // Two nulls have returned above, so exactly one is null here; the path without a storage sorts
    // first.
    if (!a || !b)
        return a ? 1 : -1;
    return CompareStorage(*a, *b);
}

}  // namespace

DVPath::DVPath(std::shared_ptr<DVPathTraits> traitsIn, std::u16string text) : traits(std::move(traitsIn))
{
    if (!traits)
        return;
    if (IsRemote(*traits)) {
        if (PathText::HasRootDirectory(text)) {
            path = std::move(text);
        } else {
            path.assign(1, u'/');
            PathText::Join(path, text);
        }
        // Runs after the join, so backslashes from the text and from the join both end up as "/".
        Replace(path, u'\\', u'/');
    } else {
        path = std::move(text);
        Replace(path, u'/', u'\\');
    }
}

void DVPath::Append(std::u16string_view componentIn)
{
    if (!traits || componentIn.empty())
        return;
    std::u16string component(componentIn);
    if (IsRemote(*traits)) {
        // Swaps one trailing separator for "/" or adds it, so "/a" and "/a/" both become "/a/"
        // before the join.
        if (!path.empty() && PathText::IsSeparator(path.back()))
            path.pop_back();
        path.push_back(u'/');
        Replace(component, u'\\', u'/');
    } else {
        Replace(component, u'/', u'\\');
    }
    std::u16string_view rest = component;
    // Drops one leading separator so the join gets a relative text: adding "\b" to "C:\a" joins
    // "b". An empty path keeps it, as the component is then the whole text.
    if (!path.empty() && PathText::IsSeparator(rest.front()))
        rest.remove_prefix(1);
    PathText::Join(path, rest);
}

DVPath DVPath::Combine(std::u16string_view component) const
{
    DVPath combined = *this;
    combined.Append(component);
    return combined;
}

DVPath DVPath::Combine(const std::string& component) const
{
    // The converted temporary lives until the end of this full expression, so the view stays valid
    // while Append copies it.
    return Combine(std::u16string_view(DVPlatform::SystemNarrowToWide(component)));
}

DVPath DVPath::Combine(const char* component) const
{
    return Combine(std::string(component == nullptr ? "" : component));
}

DVPath DVPath::ParentPath() const
{
    return DVPath(traits, PathText::Parent(path));
}

bool DVPath::operator!=(const DVPath& other) const
{
    return CompareTraits(traits, other.traits) != 0 || PathText::Compare(path, other.path) != 0;
}

bool DVPath::operator<(const DVPath& other) const
{
    if (int c = CompareTraits(traits, other.traits))
        return c < 0;
    return PathText::Compare(path, other.path) < 0;
}

}  // namespace DVFileSystem

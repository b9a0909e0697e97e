/*
 * Supplies the frame picture as a shared read-only image, from bytes in memory or from a file.
 * Load looks the path up in a process-wide map and holds one lock across lookup and reading, so
 * threads asking together cause one read.
 */
#include "ShadowWnd.h"

#include "QPUILog.h"

#include "win/program_folder.h"

#include <map>
#include <mutex>

namespace qpui {

namespace {

std::mutex g_cacheLock;
std::map<std::string, std::shared_ptr<const tagShadowImage>>& Cache()
{
    static std::map<std::string, std::shared_ptr<const tagShadowImage>> cache;
    return cache;
}

} // namespace

std::shared_ptr<const tagShadowImage> CShadowImage::Read(const std::vector<uint8_t>& bytes, std::string& why)
{
    auto image = std::make_shared<tagShadowImage>();
    if (!vl::mfc::ReadLayeredTga(bytes.data(), bytes.size(), vl::mfc::kTgaTopFirstBit, *image, why)) {
        LogPrint(L"QPUI.dll 阴影图片不可用: %S", why.c_str());
        return nullptr;
    }
    return image;
}

std::shared_ptr<const tagShadowImage> CShadowImage::Load(const std::string& path)
{
    std::lock_guard l(g_cacheLock);
    auto found = Cache().find(path);
    if (found != Cache().end())
        return found->second;
    std::shared_ptr<tagShadowImage> image = std::make_shared<tagShadowImage>();
    std::string why;
    if (!vl::mfc::ReadLayeredTgaFile(path, vl::mfc::kTgaTopFirstBit, *image, why)) {
        LogPrint(L"QPUI.dll 阴影图片不可用: %S", why.c_str());
        image.reset();
    }
    // A null result is stored too, so a missing picture is tried and logged once; a file added
    // later is not noticed until the process restarts.
    Cache()[path] = image;
    return image;
}

std::string CShadowImage::SkinPath()
{
    return vl::ProgramFolder() + "skin/Phonestyle/QPSUIDlg.tga";
}

} // namespace qpui

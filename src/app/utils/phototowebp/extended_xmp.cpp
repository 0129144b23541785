// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp/picture_metadata_p.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QCryptographicHash>
#include <QXmlStreamReader>

namespace tarvelo::picture_metadata {
namespace {

constexpr std::string_view rdf_end = "</rdf:RDF>";
constexpr std::string_view note_property = "xmpNote:HasExtendedXMP";

// True when the packet is XML that a reader takes whole: well formed, every prefix declared.
bool reads_whole(std::string_view packet) {
    QXmlStreamReader reader(QByteArray::fromRawData(packet.data(), static_cast<qsizetype>(packet.size())));
    while (!reader.atEnd()) {
        reader.readNext();
    }
    return !reader.hasError();
}

// The main packet without its note that an extension exists, in either of the two forms that RDF allows it:
// an attribute of its description, or an element of its own. Nothing when the note is not there.
std::optional<std::string> without_note(std::string packet, std::string_view guid) {
    const std::string attribute = " " + std::string(note_property) + "=\"" + std::string(guid) + "\"";
    const std::string element =
        "<" + std::string(note_property) + ">" + std::string(guid) + "</" + std::string(note_property) + ">";
    for (const std::string& form : {attribute, element}) {
        if (const std::size_t at = packet.find(form); at != std::string::npos) {
            return packet.erase(at, form.size());
        }
    }
    return std::nullopt;
}

// What the extension's rdf:RDF holds: the descriptions that go into the main packet's.
std::optional<std::string_view> descriptions_of(std::string_view extension) {
    const std::size_t start = extension.find("<rdf:RDF");
    const std::size_t open_end = start == std::string_view::npos ? start : extension.find('>', start);
    const std::size_t end = extension.rfind(rdf_end);
    if (open_end == std::string_view::npos || end == std::string_view::npos || end < open_end) {
        return std::nullopt;
    }
    return extension.substr(open_end + 1, end - open_end - 1);
}

}  // namespace

std::optional<std::string> joined_xmp(std::string_view main, std::string_view guid, std::string_view extension) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(extension.data(), static_cast<qsizetype>(extension.size())),
                                 QCryptographicHash::Md5)
            .toHex()
            .toUpper();
    if (std::string_view(digest.constData(), static_cast<std::size_t>(digest.size())) != guid ||
        !reads_whole(extension)) {
        return std::nullopt;
    }
    std::optional<std::string> packet = without_note(std::string(main), guid);
    const std::optional<std::string_view> descriptions = descriptions_of(extension);
    const std::size_t end = packet ? packet->rfind(rdf_end) : std::string::npos;
    if (!descriptions || end == std::string::npos) {
        return std::nullopt;
    }
    packet->insert(end, *descriptions);
    // Prefixes that the extension declared outside its descriptions, or a main packet that was no XML, show here.
    if (!reads_whole(*packet)) {
        return std::nullopt;
    }
    return packet;
}

}  // namespace tarvelo::picture_metadata

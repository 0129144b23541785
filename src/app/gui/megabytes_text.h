#pragma once

class QString;

namespace tarvelo {

/// The shortest decimal form that reads back as `megabytes`, with a full stop and at least one digit
/// after it: 12.5, 0.0, 100.0.
QString shortest_megabytes_text(double megabytes);

}  // namespace tarvelo

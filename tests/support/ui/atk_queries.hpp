// What a screen reader reads of a control, asked in process from the ATK
// object of the GTK widget that takes the focus (Orca reads the same objects
// through the AT-SPI bridge).
#pragma once

#include <atk/atk.h>

#include <string>
#include <vector>

class wxWindow;

namespace test_support {

AtkObject* atk_object(wxWindow& control);
std::string atk_name(wxWindow& control);
std::string atk_description(wxWindow& control);
// The text of the control's value interface, or "<no value>" without one.
std::string atk_value_text(wxWindow& control);
// What a screen reader reads as the control's label: the text of the static
// texts that label it (its "labelled by" relation), else its own name.
std::string atk_effective_label(wxWindow& control);
// The names of the objects the control's relation of this type points to.
std::vector<std::string> atk_relation_targets(wxWindow& control, AtkRelationType type);

}  // namespace test_support

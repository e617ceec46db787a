/*
 * Builds one tall widget that stacks sample buttons, text fields, choices, cards and a signature
 * button under headings, in the order the lines run. The section widget is the parent of the
 * samples and of the text controllers, so a single delete frees them all. Fields keep their text
 * in the controller they are given, and two of them share one. The callbacks do nothing, apart
 * from the teacher suggestions and the Sign button, which opens a modal.
 */
#include "widgets/gallery/kit_b_gallery_section.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/async.h"
#include "widgets/builders/k_signature.h"
#include "widgets/builders/signature_pad.h"
#include "widgets/buttons/custom_button.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_button_info_text.h"
#include "widgets/buttons/k_button_rows.h"
#include "widgets/buttons/k_outlined_button.h"
#include "widgets/cards/k_condition.h"
#include "widgets/cards/k_menu_icons.h"
#include "widgets/cards/k_modern_card.h"
#include "widgets/cards/more_info_cards.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/fixed_auto_complete.h"
#include "widgets/input/k_address_search.h"
#include "widgets/input/k_auto_complete.h"
#include "widgets/input/k_multi_select_chips.h"
#include "widgets/input/k_searchable_dropdown.h"
#include "widgets/input/k_switch.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_modal.h"

namespace kit_b_gallery_detail {
// The parent is passed in as well as the text, so the heading belongs to the section even before
// the layout takes it.
QLabel *heading(const QString &t, QWidget *parent) {
    auto *l = new QLabel(t, parent);
    l->setStyleSheet("font-size: 16px; font-weight: 700; margin-top: 12px;");
    return l;
}
} // namespace kit_b_gallery_detail

QWidget *buildKitBGallerySection() {
    using kit_b_gallery_detail::heading;
    auto *w = new QWidget;
    auto *lay = new QVBoxLayout(w);
    // Each controller is a child of w rather than of its field, so it lives as long as the section
    // does.
    auto *name = new KTextController(QString(), w);
    // Used by both "Name" and "Read only" below, so those two fields work on the same text,
    // starting from this one.
    auto *filled = new KTextController("Thandi", w);
    auto *scheme = new KTextController(QString(), w);
    auto *teacher = new KTextController(QString(), w);
    auto *address = new KTextController(QString(), w);

    lay->addWidget(heading("Buttons", w));
    lay->addWidget(new KButton("Save", {.onTap = [] {}, .icon = 0xe161, .debounceMs = 1200}, w));
    // fromRgba reads 0xAARRGGBB: here alpha FF (opaque), red EE, green AD, blue 4D. Leaving out
    // the leading FF would make the colour fully transparent.
    lay->addWidget(new KButton("Amber", {.onTap = [] {}, .color = QColor::fromRgba(0xFFEEAD4D)}, w));
    // It has a handler as well as the disabled option, so a tap that did nothing here comes from
    // the option and not from a missing handler.
    lay->addWidget(new KButton("Disabled", {.onTap = [] {}, .disabled = true}, w));
    lay->addWidget(new KButtonRows({.leftColor = QColor(0x9E, 0x9E, 0x9E), .rightColor = QColor::fromRgba(0xFF4CAF50)}, w));
    lay->addWidget(new KOutlinedButton("Learner Info", [] {}, false, {}, w));
    lay->addWidget(new CustomButton("Saving", [] {}, QColor::fromRgba(0xFF3279B6), true, w));
    lay->addWidget(new KButtonInfoText("3 learners", w));

    lay->addWidget(heading("Text fields", w));
    lay->addWidget(new KTextField("Surname", {.controller = name, .keyboardType = KInputKind::Text, .required = true}, w));
    lay->addWidget(new KTextField("Name", {.controller = filled, .keyboardType = KInputKind::Text}, w));
    lay->addWidget(new KTextField("Read only", {.controller = filled, .readOnly = true}, w));

    lay->addWidget(heading("Choices", w));
    lay->addWidget(new KDropDown({"Male", "Female"}, [](const QString &) {}, {}, "Gender", w));
    lay->addWidget(new KSwitch(true, [](bool) {}, "Notifications", w));
    lay->addWidget(new KMultiSelectChips("Medical Conditions / Allergies", {"ADHD", "Asthma", "Eczema", "Other"},
                                         {"Asthma"}, [](const QStringList &) {}, w));
    lay->addWidget(new KSearchableDropdown("Medical Aid", {"Bonitas", "Discovery Health", "Other"}, scheme, 0xe548, {}, w));
    // The suggestions are made from the typed text: "Th" gives "Th Mokoena" and "Th Naidoo". The
    // lambda is a coroutine, so it takes q by value and captures nothing; captures would live in
    // the lambda object, not in the coroutine frame.
    lay->addWidget(new FixedAutoComplete(
        teacher, [](const QString &) {},
        [](QString q) -> QCoro::Task<QStringList> { co_return QStringList{q + " Mokoena", q + " Naidoo"}; },
        "Responsible Teacher", true, 300, w));
    lay->addWidget(new KAutoComplete({"Soccer", "Hockey", "Chess"}, "Sport", [](const QString &) {}, false, w));
    lay->addWidget(new KAddressSearch("Search for an address (auto-fill)", address, {}, w));

    lay->addWidget(heading("Cards", w));
    lay->addWidget(new KModernCard({.icon = 0xe7fd, .title = "Acme Stationers", .subtitle = "Supplier",
                                    .badgeText = "Active", .details = {{0xe0cd, "Phone", "012 345 6789"},
                                                                       {0xe0be, "Email", "sales@acme.example"},
                                                                       {0xe55f, "City", "Pretoria"}},
                                    .onEdit = [] {}, .onDelete = [] {}},
                                   w));
    // Each inner map describes one entry. All values are strings, which is why newLine is "true"
    // in quotes.
    lay->addWidget(new MoreInfoCards({{{"title", "Name"}, {"desc", "Ann"}}, {{"title", "Grade"}, {"desc", "4"}},
                                      {{"title", "Notes"}, {"desc", "Allergic to peanuts"}, {"newLine", "true"}}},
                                     {}, {}, {}, {}, w));
    // The row is created without a parent; addLayout() below hands it to the section's layout.
    auto *row = new QHBoxLayout;
    row->addWidget(new KMenuIcons("Fees", [] {}, 0xe227, {}, QColor::fromRgba(0xFFE3F2FD), QColor::fromRgba(0xFF1565C0), w));
    // The level runs over 1, 2 and 3 while the second argument stays at 2, so the two agree for
    // exactly one of the three icons.
    for (int level : {1, 2, 3})
        row->addWidget(new KCondition::GoodAveBad_Icons(level, 2, [] {}, w));
    lay->addLayout(row);

    lay->addWidget(heading("Signature", w));
    // The signature widget is created inside the handler, so each tap starts with a new one. The
    // handler is not a coroutine, so the modal's task is handed to fireAndForget instead of being
    // awaited.
    auto *sig = new KButton("Sign", {.onTap = [] {
                                         fireAndForget(KitModal::show(new KSignature({"Learner"}, "Signature needed", {}),
                                                                      {.sheet = true}),
                                                       "gallery signature");
                                     }},
                            w);
    lay->addWidget(sig);
    // Takes up the spare height, so the samples stay packed at the top.
    lay->addStretch();
    return w;
}

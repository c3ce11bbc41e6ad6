// The analyzer's packet filter: names, abbreviations, header bytes, directions and regular
// expressions, with case counting only when the text has an upper-case letter.

#include <gtest/gtest.h>

#include "vesk_gui/windows/qi_packet_filter.h"

namespace {

using qi::Direction;

struct Kind {
    Direction direction;
    std::vector<std::uint8_t> bytes;
    const char* label;
};

const std::vector<Kind> KINDS{
    {Direction::Ask, {0x03, 0xF7, 0xF4}, "CE"},   {Direction::Ask, {0x02, 0x01, 0x03}, "EPT"},
    {Direction::Ask, {0x04, 0x40, 0x44}, "RP8"},  {Direction::Ask, {0x06, 0x05, 0x03}, "PCH"},
    {Direction::Ask, {0x31, 0x00, 0x00, 0x00, 0x31}, "RP"},
    {Direction::Fsk, {0xFF}, "ACK"},              {Direction::Fsk, {0x03, 0x10, 0x13}, "FSK 0x03"},
    {Direction::Fsk, {0x31, 0x0A, 0x14, 0x00, 0x2F}, "CAP"},
};

// The labels of the kinds that `text` lets through.
std::vector<std::string> shown(const QString& text) {
    const auto filter = QiPacketFilter::from_text(text);
    EXPECT_TRUE(filter) << text.toStdString();
    std::vector<std::string> labels;
    if (!filter) return labels;
    for (const Kind& k : KINDS)
        if (filter->accepts(k.direction, qi::packet_type(k.direction, k.bytes), k.bytes[0])) labels.push_back(k.label);
    return labels;
}

using Labels = std::vector<std::string>;

TEST(QiFilter, TextSelectsByNameHeaderDirectionOrExpression) {
    const std::pair<QString, Labels> cases[] = {
        {"", {"CE", "EPT", "RP8", "PCH", "RP", "ACK", "FSK 0x03", "CAP"}},
        // Upper case counts: "CE" is not the "ce" in "Received Power".
        {"EPT|CE", {"CE", "EPT"}},
        {"  EPT|CE  ", {"CE", "EPT"}},
        {"0x03", {"CE", "FSK 0x03"}},
        {"0x31", {"RP", "CAP"}},
        {"fsk", {"ACK", "FSK 0x03", "CAP"}},
        {"ASK", {"CE", "EPT", "RP8", "PCH", "RP"}},
        {"control", {"CE", "PCH"}},
        {"received power", {"RP8", "RP"}},
        {"^ACK$", {"ACK"}},
        {"Transmitter", {"CAP"}},
        {"nothing like this", {}},
    };
    for (const auto& [text, labels] : cases) EXPECT_EQ(shown(text), labels) << text.toStdString();
}

TEST(QiFilter, AnInvalidExpressionIsRefusedWithItsReason) {
    QString error;
    EXPECT_FALSE(QiPacketFilter::from_text("EPT|(", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QiPacketFilter::from_text("")->shows_all());
}

}  // namespace

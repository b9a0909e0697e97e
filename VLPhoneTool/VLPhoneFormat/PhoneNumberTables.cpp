// The code tables of the numbering plan, as constant lists.
#include "PhoneNumberRules.h"

#include <algorithm>
#include <iterator>

namespace vl::phone {
namespace {

// Mainland area codes without the trunk prefix.
constexpr const wchar_t* kMainlandAreaCodes[] = {
    L"10", L"20", L"21", L"22", L"23", L"24", L"25", L"27", L"28", L"29", L"310", L"311", L"312", L"313",
    L"314", L"315", L"316", L"317", L"318", L"319", L"335", L"349", L"350", L"351", L"352", L"353", L"354", L"355",
    L"356", L"357", L"358", L"359", L"370", L"371", L"372", L"373", L"374", L"375", L"376", L"377", L"378", L"379",
    L"391", L"392", L"393", L"394", L"395", L"396", L"398", L"410", L"411", L"412", L"413", L"414", L"415", L"416",
    L"417", L"418", L"419", L"421", L"427", L"429", L"431", L"432", L"433", L"434", L"435", L"436", L"437", L"438",
    L"439", L"451", L"452", L"453", L"454", L"456", L"457", L"458", L"459", L"469", L"470", L"471", L"472", L"473",
    L"474", L"475", L"476", L"477", L"478", L"479", L"482", L"483", L"510", L"511", L"512", L"513", L"514", L"515",
    L"516", L"517", L"518", L"519", L"523", L"527", L"530", L"531", L"532", L"533", L"534", L"535", L"536", L"537",
    L"538", L"539", L"543", L"546", L"550", L"551", L"552", L"553", L"554", L"555", L"556", L"557", L"558", L"559",
    L"561", L"562", L"563", L"564", L"565", L"566", L"570", L"571", L"572", L"573", L"574", L"575", L"576", L"577",
    L"578", L"579", L"580", L"591", L"592", L"593", L"594", L"595", L"596", L"597", L"598", L"599", L"631", L"632",
    L"633", L"634", L"635", L"660", L"662", L"663", L"668", L"691", L"692", L"701", L"710", L"711", L"712", L"713",
    L"714", L"715", L"716", L"717", L"718", L"719", L"722", L"724", L"728", L"730", L"731", L"732", L"733", L"734",
    L"735", L"736", L"737", L"738", L"739", L"743", L"744", L"745", L"746", L"750", L"751", L"752", L"753", L"754",
    L"755", L"756", L"757", L"758", L"759", L"760", L"762", L"763", L"766", L"768", L"769", L"770", L"771", L"772",
    L"773", L"774", L"775", L"776", L"777", L"778", L"779", L"790", L"791", L"792", L"793", L"794", L"795", L"796",
    L"797", L"798", L"799", L"812", L"813", L"816", L"817", L"818", L"825", L"826", L"827", L"830", L"831", L"832",
    L"833", L"834", L"835", L"836", L"837", L"838", L"839", L"851", L"852", L"854", L"855", L"856", L"857", L"858",
    L"859", L"870", L"871", L"872", L"873", L"874", L"875", L"876", L"877", L"878", L"879", L"883", L"886", L"887",
    L"888", L"891", L"892", L"893", L"894", L"895", L"896", L"897", L"898", L"901", L"902", L"903", L"906", L"908",
    L"909", L"910", L"911", L"912", L"913", L"914", L"915", L"916", L"917", L"919", L"930", L"931", L"932", L"933",
    L"934", L"935", L"936", L"937", L"938", L"939", L"941", L"943", L"951", L"952", L"953", L"954", L"970", L"971",
    L"972", L"973", L"974", L"975", L"976", L"977", L"990", L"991", L"992", L"993", L"994", L"995", L"996", L"997",
    L"998", L"999",
};

// Taiwan entries, written with the country code 886 in front of the area code.
constexpr const wchar_t* kTaiwanCodes[] = {
    L"8862", L"8863", L"8864", L"8865", L"8866", L"8867", L"8868", L"88637", L"88649", L"88689",
};

// International calling codes without a prefix. Some North American area codes stand
// among them (284, 340, 345, 441, ...).
constexpr const wchar_t* kCountryCodes[] = {
    L"1", L"7", L"20", L"27", L"30", L"31", L"32", L"33", L"34", L"36", L"37", L"38", L"39", L"40",
    L"41", L"42", L"43", L"44", L"45", L"46", L"47", L"48", L"49", L"51", L"52", L"53", L"54", L"55",
    L"56", L"57", L"58", L"60", L"61", L"62", L"63", L"64", L"65", L"66", L"81", L"82", L"84", L"86",
    L"90", L"91", L"92", L"93", L"94", L"95", L"98", L"210", L"211", L"212", L"213", L"216", L"218", L"220",
    L"221", L"222", L"223", L"224", L"225", L"226", L"227", L"228", L"229", L"230", L"231", L"232", L"233", L"234",
    L"235", L"236", L"237", L"238", L"239", L"240", L"241", L"242", L"243", L"244", L"245", L"246", L"247", L"248",
    L"249", L"250", L"251", L"252", L"253", L"254", L"255", L"256", L"257", L"258", L"259", L"260", L"261", L"262",
    L"263", L"264", L"265", L"266", L"267", L"268", L"269", L"284", L"290", L"291", L"297", L"298", L"299", L"340",
    L"345", L"350", L"351", L"352", L"353", L"354", L"355", L"356", L"357", L"358", L"359", L"370", L"371", L"372",
    L"373", L"374", L"375", L"376", L"377", L"378", L"379", L"380", L"381", L"382", L"384", L"385", L"386", L"387",
    L"388", L"389", L"420", L"421", L"423", L"441", L"473", L"500", L"501", L"502", L"503", L"504", L"505", L"506",
    L"507", L"508", L"509", L"590", L"591", L"592", L"593", L"594", L"595", L"596", L"597", L"598", L"599", L"649",
    L"664", L"670", L"671", L"672", L"673", L"674", L"675", L"676", L"677", L"678", L"679", L"680", L"681", L"682",
    L"683", L"684", L"685", L"686", L"687", L"688", L"689", L"690", L"691", L"692", L"758", L"767", L"784", L"787",
    L"800", L"808", L"809", L"850", L"852", L"853", L"855", L"856", L"868", L"869", L"870", L"876", L"878", L"879",
    L"880", L"881", L"882", L"886", L"939", L"960", L"961", L"962", L"963", L"964", L"965", L"966", L"967", L"968",
    L"969", L"970", L"971", L"972", L"973", L"974", L"975", L"976", L"977", L"992", L"993", L"994", L"995", L"996",
    L"998",
};

// These go into NumberTables unsorted and in the order written, as a plain list instead of a
// CodeTable, so a duplicate added here would stay in the list.
constexpr const wchar_t* kSpecialPrefixes[] = {L"95013", L"95040"};

// Builds owned strings from a constant array by putting the prefix in front of each entry: L"0"
// with L"10" gives L"010", and L"00" with L"8862" gives L"008862". The array is taken by reference
// because a by-value parameter would decay to a pointer, which the range loop cannot walk. An
// empty prefix just converts the literals to std::wstring.
std::vector<std::wstring> WithPrefix(const wchar_t* prefix, const auto& codes)
{
    std::vector<std::wstring> out;
    for (const wchar_t* code : codes)
        out.push_back(prefix + std::wstring(code));
    return out;
}

// Concatenates the lists in argument order; the comma fold runs one insert per list, from left to
// right. The strings are moved out of the arguments even when a named list is passed, so such a
// list would be left with emptied strings. The callers below pass temporaries, which nobody reads
// afterwards.
template <class... Lists>
std::vector<std::wstring> Joined(Lists&&... lists)
{
    std::vector<std::wstring> out;
    (out.insert(out.end(), std::make_move_iterator(lists.begin()), std::make_move_iterator(lists.end())), ...);
    return out;
}

} // namespace

// Establishes what Contains relies on: the codes are in ascending order and each appears once.
// Callers may therefore pass joined lists in whatever order they come.
CodeTable::CodeTable(std::vector<std::wstring> codes) : m_codes(std::move(codes))
{
    // Sorting has to come first, because std::unique drops only equal neighbours.
    std::sort(m_codes.begin(), m_codes.end());
    // std::unique moves the kept codes to the front and returns their new end; the erase cuts off
    // the leftover tail.
    m_codes.erase(std::unique(m_codes.begin(), m_codes.end()), m_codes.end());
}

// Looks for the whole code by binary search, not for a prefix of it. With the first table of
// NumberTables, L"010" is found but L"0108" is not, so a caller that has a full number must cut
// out the candidate code itself.
bool CodeTable::Contains(std::wstring_view code) const
{
    // Finds the first entry that is not less than the key. Comparing through views avoids building
    // a std::wstring for each lookup, and it gives the same order as the sort in the constructor,
    // which the search depends on.
    auto it = std::lower_bound(m_codes.begin(), m_codes.end(), code,
        [](const std::wstring& entry, std::wstring_view key) { return std::wstring_view(entry) < key; });
    // The end test must stay in front, since a key greater than the last entry yields end, which
    // may not be dereferenced. The equality test rejects near misses: L"01" stops at L"010" and
    // returns false.
    return it != m_codes.end() && *it == code;
}

// Gives access to the one shared set of tables, built on the first call and then only read.
const NumberTables& NumberTables::Get()
{
    // Initialisation of a local static runs once even when several threads arrive together. The
    // values are matched by position, and the first three have the same type, so swapping two of
    // them would still compile. They hold area codes as dialled (L"010", L"008862"), bare calling
    // codes, bare area codes (L"10", L"8862") and the special prefixes.
    static const NumberTables tables {
        CodeTable(Joined(WithPrefix(L"0", kMainlandAreaCodes), WithPrefix(L"00", kTaiwanCodes))),
        CodeTable(WithPrefix(L"", kCountryCodes)),
        CodeTable(Joined(WithPrefix(L"", kMainlandAreaCodes), WithPrefix(L"", kTaiwanCodes))),
        WithPrefix(L"", kSpecialPrefixes),
    };
    return tables;
}

} // namespace vl::phone

"""The records through the Python package: what a user reads, changes and writes back."""

import gc
import os

import pytest

import kestrix


def test_a_change_of_every_part_reads_back_from_the_file(sample):
    with kestrix.Folio.read(sample) as folio:
        drawing = folio.find("ABC-1")
        drawing.doc_title = "加药间平面布置图（二版）"
        drawing.pieces = 3
        drawing.a1_sheets = 1.25
        drawing.frame.zt_sel = 2
        drawing.frame.extend = 0.5
        drawing.frame.tf_sel = "A0"
        design = drawing.stamp["设计"]
        design.value = "陈静"
        design.people[0].name = "陈静"
        design.people.add(code="D2001", name="赵敏", profession="电气")
        drawing.stamp.add("审定", "孙立")
        drawing.skip_lists = 0
        equipment = drawing.equipment
        equipment.rows.add({"名称": "加药泵", "数量": "2"})
        equipment.rows.add(名称="计量罐", 数量="1")
        folio.write()

    with kestrix.Folio.read(sample) as folio:
        drawing = folio.find("ABC-1")
        assert drawing.doc_title == "加药间平面布置图（二版）"
        assert (drawing.pieces, drawing.a1_sheets) == (3, 1.25)
        frame = drawing.frame
        assert (frame.zt_sel, frame.extend, frame.tf_sel) == (2, 0.5, "A0")
        design = drawing.stamp["设计"]
        assert design.value == "陈静"
        assert [p.as_dict() for p in design.people] == [
            {"code": "D1002", "name": "陈静", "profession": "工艺"},
            {"code": "D2001", "name": "赵敏", "profession": "电气"}]
        assert drawing.stamp["审定"].value == "孙立"
        assert list(drawing.equipment.columns) == ["名称", "数量"]
        assert [dict(r) for r in drawing.equipment.rows] == [{"名称": "加药泵", "数量": "2"},
                                                             {"名称": "计量罐", "数量": "1"}]
        # The other drawings are as they were.
        assert [d.file_number for d in folio.drawings] == ["ABC-1", "ABC-2", "ABC-2"]


def test_numbers_cross_as_the_file_stores_them(sample):
    # A1 sheets keep four significant digits, the frame's reals six decimals.
    with kestrix.Folio.read(sample) as folio:
        drawing = folio.drawings[0]
        drawing.a1_sheets = 1.23456
        drawing.frame.zhe_he = 2.0000004
        folio.write()
    with kestrix.Folio.read(sample) as folio:
        drawing = folio.drawings[0]
        assert drawing.a1_sheets == 1.235
        assert drawing.frame.zhe_he == 2.0


def test_every_field_of_the_table_is_an_attribute_of_its_kind():
    fresh = kestrix.Drawing()
    folio = kestrix.Folio()
    records = [folio, fresh, fresh.frame, fresh.stamp.add("x"), fresh.equipment, fresh.materials,
               fresh.equipment.rows.add(), kestrix.BlockDescription()]
    records.append(records[3].people.add())
    types = {"text": str, "integer": int, "code": int, "real": float}
    seen = set()
    for record in records:
        assert record.fields, type(record).__name__
        for f in record.fields:
            value = getattr(record, f.attribute)
            assert type(value) is types[f.kind], (type(record).__name__, f)
            setattr(record, f.attribute, value)  # every field can be set back
            seen.add(type(record))
        assert record.as_dict() == {f.attribute: getattr(record, f.attribute) for f in record.fields}
    # Codes come with their texts, from the library.
    assert dict((f.name, f.codes) for f in kestrix.Frame.fields)["style"] == ("X型", "Y型", "底部横排")
    assert len(seen) == len(records)


@pytest.mark.parametrize("name, attribute", [
    ("docTitle", "doc_title"), ("a1Sheets", "a1_sheets"), ("isPersonInfo", "is_person_info"),
    ("specialTkDwgName", "special_tk_dwg_name"), ("ztSel", "zt_sel"), ("name", "name"), ("wlId", "wl_id"),
])
def test_snake_case_of_field_names(name, attribute):
    assert kestrix.snake_case(name) == attribute


@pytest.mark.parametrize("attribute, value, error", [
    ("doc_title", 3, TypeError),
    ("pieces", "3", TypeError),
    ("pieces", 2**31, OverflowError),
    ("a1_sheets", "1.5", TypeError),
    ("doc_title", "a\0b", ValueError),          # a NUL would cut the text short
    ("doc_title", "\ud800", UnicodeEncodeError),  # a lone surrogate is refused, not mangled
])
def test_a_value_of_the_wrong_type_is_refused_before_it_crosses(attribute, value, error):
    with kestrix.Drawing() as drawing:
        before = getattr(drawing, attribute)
        with pytest.raises(error):
            setattr(drawing, attribute, value)
        assert getattr(drawing, attribute) == before


def test_a_misspelt_attribute_is_refused():
    with kestrix.Drawing() as drawing:
        with pytest.raises(AttributeError):
            drawing.doc_titel = "x"
        with pytest.raises(AttributeError):
            kestrix.Drawing(doc_titel="x")


def test_stamp_items_by_name_and_position(sample):
    with kestrix.Folio.read(sample) as folio:
        stamp = folio.find("ABC-1").stamp
        assert stamp.names() == ["图名", "图号", "设计", "校核", "页次"]
        assert stamp[2] == stamp["设计"] and stamp[-1].item == "页次"
        assert "设计" in stamp and "审定" not in stamp
        assert stamp.get("审定") is None
        with pytest.raises(KeyError):
            stamp["审定"]
        with pytest.raises(IndexError):
            stamp[5]
        stamp.add("Scale", "1:50")
        assert stamp["SCALE"].value == "1:50"  # names match ignoring letter case
        del stamp["scale"]
        del stamp[0]
        assert stamp.names() == ["图号", "设计", "校核", "页次"]
        assert stamp.page_number == stamp["页次"].value


def test_rows_are_mappings_by_column_name(sample):
    with kestrix.Folio.read(sample) as folio:
        drawing = folio.find("ABC-1")
        drawing.skip_lists = 0
        materials = drawing.materials
        assert list(materials.columns) == ["序号", "名称", "规格 DN", "材质", "单位", "数量"]
        first, second = materials.rows
        assert dict(first) == {"序号": "1", "名称": "钢管", "规格 DN": "DN50", "材质": "S30408", "单位": "m",
                               "数量": "36.5"}
        assert (first.item_guid, first.pbs_guid) == ("{M1}", "{P-03}")
        assert second.cells == ["2", "球阀", "DN50", "PVC-U", "个", "4"]
        with pytest.raises(KeyError):
            first["重量"]
        second["数量"] = "6"
        del second["材质"]  # an empty cell is not stored
        row = materials.rows.add({"序号": "3", "名称": "法兰"}, 重量="2.4")  # a new column
        assert list(materials.columns)[-1] == "重量" and row["重量"] == "2.4"
        del materials.rows[0]
        folio.write()
    with kestrix.Folio.read(sample) as folio:
        rows = folio.find("ABC-1").materials.rows
        assert [(r["名称"], r["数量"], r["材质"]) for r in rows] == [("球阀", "6", ""), ("法兰", "", "")]
        assert rows[1]["重量"] == "2.4"


def test_drawings_added_and_removed_in_memory_are_stored_by_the_write(sample):
    with kestrix.Folio.read(sample) as folio:
        new = folio.drawings.add(doc_title="总平面图", file_number="ABC-3", file_guid="{6C1E0B42-0000-0000-0000-000000000003}")
        assert len(folio.drawings) == 4 and new.doc_title == "总平面图"
        del folio.drawings[0]
        folio.write()
    with kestrix.Folio.read(sample) as folio:
        assert [d.file_number for d in folio.drawings] == ["ABC-2", "ABC-2", "ABC-3"]


def test_insert_and_delete_write_the_folio_at_once(sample):
    with kestrix.Folio.read(sample) as folio, kestrix.Drawing() as drawing:
        drawing.doc_title = "总平面图"
        drawing.file_number = "ABC-3"
        drawing.file_guid = "{6C1E0B42-0000-0000-0000-000000000003}"
        folio.insert_drawing(kestrix.Folio.AT_END, drawing)
        drawing.file_number, drawing.file_guid = "ABC-0A", "{6C1E0B42-0000-0000-0000-00000000000A}"
        folio.insert_drawing(kestrix.Folio.AT_FRONT, drawing)
        folio.delete_drawing("ABC-2-1")
    with kestrix.Folio.read(sample) as folio:
        assert [d.file_number for d in folio.drawings] == ["ABC-0A", "ABC-1", "ABC-2", "ABC-3"]


def test_a_changed_list_makes_earlier_objects_stale_not_dangling(sample):
    with kestrix.Folio.read(sample) as folio:
        first = folio.drawings[0]
        item = first.stamp["设计"]
        folio.drawings.add()
        with pytest.raises(kestrix.StaleHandleError):
            first.doc_title
        assert folio.drawings[0].doc_title == "加药间平面布置图"  # fetched again, it is there
        stamp = folio.drawings[0].stamp
        item = stamp["设计"]
        stamp.add("审定")
        with pytest.raises(kestrix.StaleHandleError):
            item.value = "x"
        folio.reload()
        with pytest.raises(kestrix.StaleHandleError):
            stamp[0]


def test_a_drawing_keeps_its_folio_alive_and_a_closed_folio_is_refused(sample):
    drawing = kestrix.Folio.read(sample).drawings[0]
    gc.collect()
    assert drawing.doc_title == "加药间平面布置图"

    folio = kestrix.Folio.read(sample)
    frame = folio.drawings[0].frame
    folio.close()
    with pytest.raises(kestrix.Error, match="closed"):
        frame.tf_sel
    folio.close()  # twice is harmless

    folio = kestrix.Folio.read(sample)
    with pytest.raises(kestrix.Error, match="closed"):
        for drawing in folio.drawings:  # closed in the middle of a walk
            folio.close()


def test_a_folio_made_new_creates_its_data_file(tmp_path):
    path = str(tmp_path / "new.xml")
    with kestrix.Folio(path) as folio:
        folio.number, folio.name = "XYZ", "新图册"
        folio.drawings.add(doc_title="封面", file_number="XYZ-1", file_guid="{00000000-0000-0000-0000-000000000001}")
        folio.write()
        assert folio.data_file_entry.file_number == "XYZ-0"  # filled by the write
    kestrix.check(path)
    with kestrix.Folio.read(path) as folio:
        assert (folio.number, folio.name, len(folio.drawings)) == ("XYZ", "新图册", 1)


def test_queries_of_the_file(sample):
    with kestrix.Folio.read(sample) as folio:
        assert folio.drawing_paths()[:1] == ["drawings/ABC-1.dwg"]
        electronic = folio.drawings[1].electronic_file_name
        assert "ABC-2-1" in folio.file_numbers(electronic)
        assert folio.find("ABC-9") is None
        assert folio.find("ABC-2", "2/2").page_number == "2/2"


def test_versions_agree():
    assert kestrix.version() == kestrix.__version__
    assert kestrix.abi_version() >= 1


def test_selection_files_read_into_items_with_their_fields(tmp_path):
    path = os.path.join(os.environ.get("KESTRIX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                        "tests", "data", "selection", "all_sections.xml")
    equipment = kestrix.read_selection(kestrix.SelectionKind.EQUIPMENT, path)
    assert isinstance(equipment[0], kestrix.EquipmentItem)
    assert (equipment[0].code, equipment[0].name, equipment[0].count, equipment[0].pbs_guid) == (
        "PUMP-01", "Feed pump", "2", "{P-1}")
    assert kestrix.read_selection(kestrix.SelectionKind.PERSON, path)[0].user_name == "\u674e\u9555"
    assert [s.code for s in kestrix.read_selection(kestrix.SelectionKind.SPECIALITY, path)] == ["S1", "S2", "S3"]
    assert kestrix.read_selection(kestrix.SelectionKind.PROJECT, path)[0].custom_name == "Acme Power"
    with pytest.raises(kestrix.NoSuchFileError):
        kestrix.read_selection(kestrix.SelectionKind.PBS, str(tmp_path / "none.xml"))


def test_a_block_description_file_round_trip(tmp_path):
    path = str(tmp_path / "blocks.xml")
    with kestrix.BlockDescription(path) as table:
        table.block_desc = "图框说明"
        table.write()
    with kestrix.BlockDescription.read(path) as table:
        assert table.block_desc == "图框说明"


def _every_record(folio):
    """Every record of the folio's drawings, reached by walking them (fields fetched in bulk)."""
    for drawing in folio.drawings:
        yield drawing
        yield drawing.frame
        for item in drawing.stamp:
            yield item
            yield from item.people
        for table in (drawing.equipment, drawing.materials):
            yield table
            yield from table.rows


def test_as_dict_of_every_record_is_its_fields_one_by_one(sample):
    with kestrix.Folio.read(sample) as folio:
        folio.drawings[0].a1_sheets = 0.1 + 0.2  # every digit of a real crosses, not the file's four
        folio.drawings[0].frame.zt_sel = 9  # a code outside its range, as held
        walked = list(_every_record(folio))
        assert len({type(r) for r in walked}) == 7
        for record in walked + [folio, folio.data_file_entry]:
            one_by_one = {f.attribute: getattr(record, f.attribute) for f in record.fields}
            assert record.as_dict() == one_by_one, type(record).__name__
            assert [type(v) for v in record.as_dict().values()] == [type(v) for v in one_by_one.values()]
        assert folio.drawings[0].as_dict()["a1_sheets"] == 0.1 + 0.2
        assert folio.drawings[0].frame.as_dict()["zt_sel"] == 9


def test_values_fetched_by_a_walk_give_way_to_every_change(sample):
    with kestrix.Folio.read(sample) as folio:
        drawing = folio.drawings[1]  # with people and three rows of equipment
        items = list(drawing.stamp)
        rows = list(drawing.equipment.rows)
        drawings = list(folio.drawings)
        # Changed through other objects of the same records: the walked ones show the change.
        drawing.stamp[0].value = "改过"
        assert items[0].as_dict()["value"] == "改过"
        drawing.equipment.rows[0]["名称"] = "新名"
        assert rows[0]["名称"] == "新名"
        assert rows[0].cells[list(drawing.equipment.columns).index("名称")] == "新名"
        drawing.equipment.rows[1].cells = ["甲", "乙", "丙"]
        assert rows[1].cells == ["甲", "乙", "丙"]
        drawing.doc_title = "新题"
        assert drawings[1].as_dict()["doc_title"] == "新题"
        # A cell list handed out is the caller's own.
        rows = list(drawing.equipment.rows)
        rows[0].cells.append("x")
        assert rows[0].cells[-1] != "x"
        # A read again or a changed array: the walked objects are stale, not answered from before.
        rows = list(drawing.equipment.rows)
        drawing.equipment.rows.add(名称="又一")
        with pytest.raises(kestrix.StaleHandleError):
            rows[0].cells
        items = list(drawing.stamp)
        folio.reload()
        with pytest.raises(kestrix.StaleHandleError):
            items[0].as_dict()


def test_a_drawings_records_walked_again_after_a_change_show_it(sample):
    # Each change goes through one object; the next walk from the same Drawing object sees it.
    def signed(d):
        return next(item for item in d.stamp if len(item.people))

    changes = [
        ("a stamp item added", lambda d: d.stamp.add("新项", "值"), lambda d: [i.item for i in d.stamp][-1], "新项"),
        ("a stamp value set", lambda d: setattr(d.stamp[0], "value", "改"), lambda d: next(iter(d.stamp)).value, "改"),
        ("a person added", lambda d: signed(d).people.add(name="张三"), lambda d: [p.name for p in signed(d).people][-1],
         "张三"),
        ("a column named", lambda d: d.equipment.columns.append("新列"), lambda d: list(d.equipment.columns)[-1],
         "新列"),
        ("a row added", lambda d: d.materials.rows.add(名称="料"), lambda d: [r["名称"] for r in d.materials.rows][-1:],
         ["料"]),
        ("a frame field set", lambda d: setattr(d.frame, "zhe_he", 2.5), lambda d: d.frame.as_dict()["zhe_he"], 2.5),
        ("a cell set", lambda d: d.equipment.rows[0].__setitem__("名称", "x"),
         lambda d: dict(next(iter(d.equipment.rows))).get("名称"), "x"),
    ]
    for what, change, look, expected in changes:
        with kestrix.Folio.read(sample) as folio:
            drawing = folio.drawings[1]
            look(drawing)  # walked once before the change
            change(drawing)
            assert look(drawing) == expected, what

    # Walked objects of a drawing whose folio was read again are stale, not answered from before.
    with kestrix.Folio.read(sample) as folio:
        drawing = folio.drawings[1]
        frame, items = drawing.frame, list(drawing.stamp)
        folio.reload()
        with pytest.raises(kestrix.StaleHandleError):
            frame.as_dict()
        with pytest.raises(kestrix.StaleHandleError):
            list(drawing.stamp)
        assert items  # kept alive across the read
    # and of a closed folio, refused.
    folio = kestrix.Folio.read(sample)
    drawing = folio.drawings[1]
    rows = drawing.equipment.rows
    folio.close()
    with pytest.raises(kestrix.Error, match="closed"):
        list(rows)
    with pytest.raises(kestrix.Error, match="closed"):
        drawing.frame

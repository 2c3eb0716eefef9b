// The C interface as P/Invoke sees it. Texts cross as NUL-terminated UTF-8 bytes, both ways,
// converted by hand in Utf8 (the marshaller's own string conversion is not UTF-8 everywhere).
using System;
using System.Runtime.InteropServices;

namespace Kestrix
{
    internal static class Native
    {
        // "libkestrix" is found as libkestrix.so on Linux (mono and .NET) and as libkestrix.dll on
        // Windows, the name the mingw build gives the DLL.
        private const string Lib = "libkestrix";
        private const CallingConvention Cc = CallingConvention.Cdecl;

        internal const int Error = -2;
        internal const int AbiVersion = 1;
        internal const int InsertAtFront = -65535;  // KX_INSERT_AT_FRONT
        internal const int InsertAtEnd = -65534;  // KX_INSERT_AT_END

        [StructLayout(LayoutKind.Sequential)]
        internal struct ErrorInfo
        {
            public int Cause;
            public IntPtr Message;
            public int SystemError;
            public long Line;
            public long Column;
            public long WaitedMilliseconds;
            public IntPtr Path;
            public uint XmlCode;
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct FieldInfo
        {
            public IntPtr Name;
            public IntPtr Key;
            public int Kind;
            public int Storage;
            public int RealFormat;
            public int CodeCount;
            public int CodeFallback;
            public int OnUnknown;
            public IntPtr Label;
        }

        [DllImport(Lib, CallingConvention = Cc)] internal static extern IntPtr kx_version();
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_abi_version();
        [DllImport(Lib, CallingConvention = Cc)] internal static extern IntPtr kx_last_error();
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_last_error_cause();
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_is_xml_file_valid(byte[] path);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_set_lock_wait(int milliseconds);

        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_field_count(int type);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern IntPtr kx_field_at(int type, int index);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern IntPtr kx_field_code_text(int type, byte[] name, int code);

        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_record_get_type(IntPtr record);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern void kx_record_free(IntPtr record);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_record_get_text(out IntPtr text, IntPtr length, IntPtr record, byte[] field);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_record_set_text(IntPtr record, byte[] field, byte[] value);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_record_get_int(out int value, IntPtr record, byte[] field);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_record_set_int(IntPtr record, byte[] field, int value);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_record_get_real(out double value, IntPtr record, byte[] field);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_record_set_real(IntPtr record, byte[] field, double value);

        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_strings_count(IntPtr list);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern IntPtr kx_strings_at(IntPtr list, int index);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern void kx_strings_free(IntPtr list);

        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_folio_new(out IntPtr folio);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_folio_init(IntPtr folio, byte[] path, byte[] context);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_folio_read(IntPtr folio);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_folio_write(IntPtr folio);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_folio_changed_since_read(IntPtr folio);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_folio_drawing_count(IntPtr folio);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_folio_get_drawing(out IntPtr drawing, IntPtr folio, int index);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_folio_get_data_file_entry(out IntPtr drawing, IntPtr folio);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_folio_get_block_description(out IntPtr table, IntPtr folio);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_folio_find_drawing(out IntPtr drawing, IntPtr folio, byte[] number, byte[] page);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_folio_add_drawing(out IntPtr drawing, IntPtr folio);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_folio_remove_drawing(IntPtr folio, int index);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_folio_insert_drawing(IntPtr folio, int position, IntPtr drawing);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_folio_delete_drawing(IntPtr folio, byte[] number, byte[] page);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_folio_drawing_paths(out IntPtr list, IntPtr folio);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_folio_file_numbers(out IntPtr list, IntPtr folio, byte[] electronicFileName);

        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_drawing_new(out IntPtr drawing);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_drawing_init(IntPtr drawing, byte[] path, byte[] context);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_drawing_read(IntPtr drawing);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_drawing_write(IntPtr drawing);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_drawing_get_frame(out IntPtr frame, IntPtr drawing);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_drawing_get_stamp(out IntPtr stamp, IntPtr drawing);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_drawing_get_equipment(out IntPtr list, IntPtr drawing);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_drawing_get_materials(out IntPtr list, IntPtr drawing);

        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_frame_read(IntPtr frame);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_frame_write(IntPtr frame);

        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_stamp_read(IntPtr stamp);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_stamp_write(IntPtr stamp);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_stamp_item_count(IntPtr stamp);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_stamp_get_item(out IntPtr item, IntPtr stamp, int index);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_stamp_find_item(out IntPtr item, IntPtr stamp, byte[] name);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_stamp_add_item(out IntPtr item, IntPtr stamp, byte[] name);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_stamp_remove_item(IntPtr stamp, int index);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_stamp_get_page_number(out IntPtr text, IntPtr stamp);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_stamp_item_person_count(IntPtr item);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_stamp_item_get_person(out IntPtr person, IntPtr item, int index);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_stamp_item_add_person(out IntPtr person, IntPtr item);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_stamp_item_remove_person(IntPtr item, int index);

        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_list_read(IntPtr list);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_list_write(IntPtr list);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_list_row_count(IntPtr list);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_list_get_row(out IntPtr row, IntPtr list, int index);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_list_add_row(out IntPtr row, IntPtr list);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_list_remove_row(IntPtr list, int index);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_list_column_count(IntPtr list);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_list_get_column_name(out IntPtr text, IntPtr list, int index);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_list_set_column_name(IntPtr list, int index, byte[] name);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_list_set_column_count(IntPtr list, int count);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_list_column_index(IntPtr list, byte[] name);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_row_value_count(IntPtr row);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_row_get_value(out IntPtr text, IntPtr row, int index);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_row_set_value(IntPtr row, int index, byte[] value);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_row_set_value_count(IntPtr row, int count);

        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_block_description_new(out IntPtr table);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_block_description_init(IntPtr table, byte[] path);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_block_description_read(IntPtr table);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_block_description_write(IntPtr table);

        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_selection_new(out IntPtr selection);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_selection_read(IntPtr selection, int kind, byte[] path);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_selection_count(IntPtr selection, int kind);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_selection_get_item(out IntPtr item, IntPtr selection, int kind, int index);

        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_lock_new(out IntPtr handle, byte[] path);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_lock_is_locked(IntPtr handle);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern int kx_lock_made_file(IntPtr handle);
        [DllImport(Lib, CallingConvention = Cc)] internal static extern void kx_lock_free(IntPtr handle);
    }
}
